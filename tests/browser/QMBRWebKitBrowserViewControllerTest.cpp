// The in-app browser, the reader and the page view on the web-view stand-in: what they load, the
// navigation policy, the bar buttons and the errors they show.
#include <gtest/gtest.h>

#include "browser/QMBRReadabilityViewController.h"
#include "browser/QMBRSafariViewController.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "kit/components/Toast.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/ProgressView.h"
#include "model/QMBRColors.h"
#include "tests/browser/BrowserTestSupport.h"

namespace {

class Browser : public BrowserTest {
protected:
    std::shared_ptr<QMBRWebKitBrowserViewController> push(const std::string& url) {
        auto b = QMBRWebKitBrowserViewController::init();
        b->setUrl(url);
        nav->pushViewController(b, false);
        clock.advance(0.5);
        return b;
    }
    static kit::RecordingWebEngine& engine(QMBRWebKitBrowserViewController& b) { return *kit::RecordingWebEngine::of(*b.webView()); }
};

TEST_F(Browser, LoadsItsLinkAndFollowsTheNavigation) {
    auto b = push("https://example.com/a");
    EXPECT_EQ(engine(*b).loadedUrls(), std::vector<std::string>{"https://example.com/a"});
    EXPECT_FALSE(nav->isToolbarHidden());
    EXPECT_EQ(b->toolbarItems().size(), 7u);

    EXPECT_EQ(engine(*b).navigate("https://example.com/b"), kit::NavigationPolicy::Allow);
    EXPECT_FALSE(b->isLoading());
    EXPECT_DOUBLE_EQ(b->progressView()->alpha(), 0);  // faded once the page was complete
    EXPECT_EQ(b->navigationItem().title(), "https://example.com/b");
    b->webView()->engineBackForward(true, false);
    engine(*b).navigate("https://example.com/c");
    EXPECT_TRUE(b->previousButton()->isEnabled());
    EXPECT_FALSE(b->nextButton()->isEnabled());
}

TEST_F(Browser, PolicyHandsOtherSchemesAndStoresToTheDesktop) {
    auto b = push("https://example.com/a");
    struct Case {
        std::string url;
        bool outside;
    } cases[] = {
        {"mailto:someone@example.com", true},
        {"tel:+15551234", true},
        {"https://itunes.apple.com/app/id1", true},
        {"https://example.com/next", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const size_t before = openedOutside().size();
        // Every one of them is still allowed in the web view, as the platform's browser does.
        EXPECT_EQ(engine(*b).navigate(c.url), kit::NavigationPolicy::Allow);
        EXPECT_EQ(openedOutside().size(), before) << "handed over only after the callback";
        clock.runUntilIdle();
        EXPECT_EQ(openedOutside().size(), before + (c.outside ? 1 : 0));
        if (c.outside) {
            EXPECT_EQ(openedOutside().back(), c.url);
        }
    }
}

TEST_F(Browser, ThemeLinksOpenTheThemeList) {
    auto b = push("https://example.com/a");
    engine(*b).navigate("http://themes.corvana.com/d/abc");
    const auto& opened = CorvanaScreenFactory::opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, "themes");
    EXPECT_EQ(opened[0].params["install_url"].toString(), "http://themes.corvana.com/d/abc");
}

TEST_F(Browser, ReloadStopsWhileLoadingAndReloadsAfter) {
    auto b = push("https://example.com/a");
    b->webView()->engineDidStart("https://example.com/a");
    EXPECT_EQ(b->navigationItem().rightBarButtonItem()->systemItem(), kit::BarButtonSystemItem::Stop);
    b->navigationItem().rightBarButtonItem()->sendAction();
    EXPECT_EQ(engine(*b).calls().back().kind, "stop");
    b->webView()->engineDidFinish("https://example.com/a");
    EXPECT_EQ(b->navigationItem().rightBarButtonItem()->systemItem(), kit::BarButtonSystemItem::Refresh);
    b->navigationItem().rightBarButtonItem()->sendAction();
    EXPECT_EQ(engine(*b).calls().back().kind, "reload");

    // Stopped: the load ends with a cancellation, and the button does not stay on Stop.
    b->webView()->engineDidStart("https://example.com/a");
    b->navigationItem().rightBarButtonItem()->sendAction();
    engine(*b).fail({kit::kWebErrorCancelled, "stopped", "https://example.com/a"});
    EXPECT_EQ(b->navigationItem().rightBarButtonItem()->systemItem(), kit::BarButtonSystemItem::Refresh);
}

TEST_F(Browser, CancellationsNeverShowAToast) {
    auto b = push("https://example.com/a");
    for (int64_t code : {kit::kWebErrorCancelled, kit::kWebErrorFrameLoadInterrupted}) {
        engine(*b).fail({code, "stopped", "https://example.com/a"});
        EXPECT_FALSE(kit::Toast::shared().current());
    }
    engine(*b).fail({-1009, "The Internet connection appears to be offline.", "https://example.com/a"});
    ASSERT_TRUE(kit::Toast::shared().current());
    EXPECT_EQ(kit::Toast::shared().current()->content().message, "The Internet connection appears to be offline.");
}

TEST_F(Browser, CopyURLPutsThePageOnThePasteboard) {
    auto b = push("https://example.com/a");
    b->showLinkActions();
    clock.runUntilIdle();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Copy URL"));
    clock.runUntilIdle();
    EXPECT_EQ(kit::Pasteboard::generalPasteboard().string(), "https://example.com/a");
    auto alert = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "URL");
}

TEST(Reader, RequestCarriesTheThemeAndTheEscapedLink) {
    const std::string light = QMBRReadabilityViewController::readerRequestURL("https://a.b/c?x=1&y=2", false);
    EXPECT_NE(light.find("/read/index.php?forcetheme=true&zoomed=true&theme=light&url="), std::string::npos);
    EXPECT_NE(light.find("url=https%3A%2F%2Fa.b%2Fc%3Fx%3D1%26y%3D2"), std::string::npos);
    EXPECT_EQ(light.find("&y="), std::string::npos);
    EXPECT_NE(QMBRReadabilityViewController::readerRequestURL("x", true).find("theme=dark"), std::string::npos);
}

TEST_F(Browser, ReaderOpensThePageItselfByBrowserMode) {
    for (int64_t mode : {3, 0}) {
        defaults().setInteger(mode, "browserMode");
        auto reader = QMBRReadabilityViewController::init();
        reader->setUrl("https://example.com/story");
        auto readerNav = kit::NavigationController::initWithRootViewController(reader);
        root->presentViewController(readerNav, false);
        clock.advance(0.5);
        reader->openOriginal();
        clock.advance(0.5);
        if (mode == 3) {
            auto page = std::dynamic_pointer_cast<QMBRSafariViewController>(reader->presentedViewController());
            ASSERT_TRUE(page);
            EXPECT_EQ(page->url(), "https://example.com/story");
            reader->dismissViewControllerAnimated(false);
        } else {
            auto pushed = std::dynamic_pointer_cast<QMBRWebKitBrowserViewController>(readerNav->topViewController());
            ASSERT_TRUE(pushed);
            EXPECT_EQ(pushed->url(), "https://example.com/story");
        }
        clock.advance(0.5);
        root->dismissViewControllerAnimated(false);
        clock.advance(0.5);
    }
}

}  // namespace
