// The in-app browser, the reader and the page view on the web-view stand-in: what they load, the
// navigation policy, the bar buttons and the errors they show.
#include <gtest/gtest.h>

#include "browser/QMBRReadabilityViewController.h"
#include "browser/QMBRSafariViewController.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "kit/components/ProgressOverlay.h"
#include "kit/components/Toast.h"
#include "kit/foundation/Deployment.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/RefreshControl.h"
#include "model/QMBRColors.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/support/FakeServer.h"

namespace {

// Each test pushes a browser onto the fixture's navigation controller and then acts as the web
// engine, either running a whole navigation with navigate() or sending single start, finish, fail,
// pull and script events. Results are read from the engine's call log, the bars and buttons, and
// the recorded lists of screens and links opened elsewhere. Work that the browser queues shows up
// only after the clock has run, so the tests advance it or run it until idle before checking.
// Several tests cover the browser with another screen to check what it lets go of. The last two
// tests deal with the reader, which builds a request address and can open the original page.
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

    // The call returns the policy's answer, and the checks below show that it also carried the
    // page through to its end. Tests that need a load still under way use engineDidStart instead.
    EXPECT_EQ(engine(*b).navigate("https://example.com/b"), kit::NavigationPolicy::Allow);
    EXPECT_FALSE(b->isLoading());
    EXPECT_DOUBLE_EQ(b->progressView()->alpha(), 0);  // faded once the page was complete
    EXPECT_EQ(b->navigationItem().title(), "https://example.com/b");
    // The engine's back and forward flags are set first and the buttons are read after one more
    // navigation, which must leave back enabled and forward disabled.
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
        // The list keeps growing over the cases, so each one is measured against its own starting
        // count.
        const size_t before = openedOutside().size();
        // Every one of them is still allowed in the web view, as the platform's browser does.
        EXPECT_EQ(engine(*b).navigate(c.url), kit::NavigationPolicy::Allow);
        EXPECT_EQ(openedOutside().size(), before) << "handed over only after the callback";
        // The policy callback only queues the handover. Running the clock until idle delivers it,
        // and the count then rises by one for the first three links and stays the same for the
        // last.
        clock.runUntilIdle();
        EXPECT_EQ(openedOutside().size(), before + (c.outside ? 1 : 0));
        if (c.outside) {
            EXPECT_EQ(openedOutside().back(), c.url);
        }
    }
}

// A blank-target link opens in the browser's own view; a request for the main frame itself, or once
// the browser is covered, opens nothing.
TEST_F(Browser, NewWindowLinksOpenInTheBrowsersView) {
    auto b = push("https://example.com/a");
    engine(*b).requestNewWindow("https://example.com/popup");
    EXPECT_EQ(engine(*b).loadedUrls().back(), "https://example.com/popup");
    // The last field marks the request as aimed at the main frame itself. The log stays at two
    // loads, the first page and the popup.
    b->webView()->engineRequestsNewWindow({"https://example.com/same", kit::NavigationType::LinkActivated, true});
    EXPECT_EQ(engine(*b).loadedUrls().size(), 2u);
    nav->pushViewController(kit::ViewController::make(), false);
    clock.advance(0.5);
    // The browser is still alive but covered now, so the request must leave the log at two loads.
    engine(*b).requestNewWindow("https://example.com/later");
    EXPECT_EQ(engine(*b).loadedUrls().size(), 2u);
}

TEST_F(Browser, ThePreviewOffersThePageToTheDesktopsBrowser) {
    auto b = push("https://example.com/a");
    // Moving on to a second page shows that the action offers the page on screen and not the link
    // the browser was opened with.
    engine(*b).navigate("https://example.com/b");
    const auto actions = b->previewActionItems();
    EXPECT_EQ(actions.titles(), std::vector<std::string>{"Open in Browser"});
    ASSERT_TRUE(actions.choose("Open in Browser"));
    clock.runUntilIdle();
    ASSERT_FALSE(openedOutside().empty());
    EXPECT_EQ(openedOutside().back(), "https://example.com/b");
}

TEST_F(Browser, ThemeLinksOpenTheThemeList) {
    auto b = push("https://example.com/a");
    engine(*b).navigate("http://themes.corvana.com/d/abc");
    const auto& opened = CorvanaScreenFactory::opened();
    // Stops the test unless exactly one screen was opened, which also keeps the indexing below in
    // range.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, "themes");
    EXPECT_EQ(opened[0].params["install_url"].toString(), "http://themes.corvana.com/d/abc");
}

TEST_F(Browser, ReloadStopsWhileLoadingAndReloadsAfter) {
    auto b = push("https://example.com/a");
    // A start with no finish leaves the load under way, which is what turns the button into Stop.
    b->webView()->engineDidStart("https://example.com/a");
    EXPECT_EQ(b->navigationItem().rightBarButtonItem()->systemItem(), kit::BarButtonSystemItem::Stop);
    b->navigationItem().rightBarButtonItem()->sendAction();
    EXPECT_EQ(engine(*b).calls().back().kind, "stop");
    // Pressing Stop only sent the request. The button changes back when the engine reports that
    // the load has ended, so the test has to send that event itself.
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

// A pull past the top, let go past the control's pull distance, does what the reload button does.
TEST_F(Browser, APullPastThePullDistanceStopsReloadsOrLoadsTheLink) {
    struct Case {
        const char* name;
        std::string link;  // the link the browser opens with
        bool loading;      // a navigation under way when the page is pulled
        std::string call;  // what the pull asks of the web view
        std::string text;
    } cases[] = {
        {"while loading", "https://example.com/a", true, "stop", ""},
        {"on a loaded page", "https://example.com/a", false, "reload", ""},
        {"with no page yet", "", false, "load", "https://example.com/late"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = push(c.link);
        // The web view must hold the very control that the browser reads, or the pulls below would
        // act on a different one.
        ASSERT_EQ(b->webView()->refreshControl(), b->refreshControl());
        if (!c.link.empty()) engine(*b).navigate(c.link);
        // The stored link now differs from the page on screen, so the log tells the cases apart: a
        // loaded page is reloaded with no address in the call, while a browser with no page loads
        // this new link.
        b->setUrl("https://example.com/late");
        if (c.loading) b->webView()->engineDidStart("https://example.com/b");
        // Counted after the setup, so only calls caused by the pulls are measured.
        const size_t before = engine(*b).calls().size();
        // A short pull does nothing.
        b->webView()->enginePull(kit::RefreshControl::kDefaultPullDistance / 2);
        b->webView()->enginePullEnded();
        EXPECT_EQ(engine(*b).calls().size(), before);
        EXPECT_FALSE(b->refreshControl()->isRefreshing());

        b->webView()->enginePull(kit::RefreshControl::kDefaultPullDistance + 10);
        b->webView()->enginePullEnded();
        // One pull must cause exactly one call. A pull that both stopped and reloaded would add
        // two and fail here.
        ASSERT_EQ(engine(*b).calls().size(), before + 1);
        EXPECT_EQ(engine(*b).calls().back().kind, c.call);
        EXPECT_EQ(engine(*b).calls().back().text, c.text);
        // The refresh goes on after the request is sent, even when that request was a stop. It
        // ends later, with the navigation.
        EXPECT_TRUE(b->refreshControl()->isRefreshing());
        // Each case pushes its own browser, so this one is removed before the next begins.
        nav->popViewControllerAnimated(false);
        clock.advance(0.5);
    }
}

TEST_F(Browser, TheRefreshEndsWhenTheNavigationFinishesOrFailsWhateverTheError) {
    auto b = push("https://example.com/a");
    engine(*b).navigate("https://example.com/a");
    struct Case {
        const char* name;
        std::optional<int64_t> failure;  // else the navigation finishes
    } cases[] = {
        {"finished", std::nullopt},
        {"stopped", kit::kWebErrorCancelled},
        {"interrupted", kit::kWebErrorFrameLoadInterrupted},
        {"offline", -1009},
    };
    // One browser serves all four cases, so a refresh left running by one would carry over into
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance has to be past the control's pull distance. The assertion two lines down
        // confirms that it started a refresh.
        b->webView()->enginePull(100);
        b->webView()->enginePullEnded();
        ASSERT_TRUE(b->refreshControl()->isRefreshing());
        b->webView()->engineDidStart("https://example.com/a");
        EXPECT_TRUE(b->refreshControl()->isRefreshing()) << "not over when the reload starts";
        if (c.failure) engine(*b).fail({*c.failure, "failed", "https://example.com/a"});
        else b->webView()->engineDidFinish("https://example.com/a");
        EXPECT_FALSE(b->refreshControl()->isRefreshing());
        // The page must also slide back to the top. Ending the refresh while the page stayed
        // pulled down would leave a gap above it.
        EXPECT_EQ(b->webView()->pageFrame().minY(), 0);
    }
}

TEST_F(Browser, LeavingWhileAPullsLoadRunsEndsTheRefresh) {
    auto b = push("https://example.com/a");
    b->webView()->engineDidFinish("https://example.com/a");
    b->webView()->enginePull(100);
    b->webView()->enginePullEnded();
    b->webView()->engineDidStart("https://example.com/a");
    nav->pushViewController(kit::ViewController::make(), false);
    clock.advance(0.5);
    // Covering the browser stops the load that the pull began, so the refresh has to end at that
    // point without waiting for an engine event.
    EXPECT_EQ(engine(*b).calls().back().kind, "stop");
    EXPECT_FALSE(b->refreshControl()->isRefreshing()) << "its failure no longer reaches the covered browser";
}

TEST_F(Browser, TheSpinnerFollowsTheTheme) {
    auto b = push("https://example.com/a");
    EXPECT_EQ(b->refreshControl()->spinner()->activityIndicatorViewStyle(), kit::ActivityIndicatorView::Style::Gray);
    nav->pushViewController(kit::ViewController::make(), false);
    clock.advance(0.5);
    // The theme changes while the browser is covered, so the new spinner style shows that it reads
    // the theme again on its return.
    QMBRColors::instance().setupColors(8);  // dark
    nav->popViewControllerAnimated(false);
    clock.advance(0.5);
    EXPECT_EQ(b->refreshControl()->spinner()->activityIndicatorViewStyle(), kit::ActivityIndicatorView::Style::White);
}

TEST_F(Browser, CancellationsNeverShowAToast) {
    auto b = push("https://example.com/a");
    for (int64_t code : {kit::kWebErrorCancelled, kit::kWebErrorFrameLoadInterrupted}) {
        engine(*b).fail({code, "stopped", "https://example.com/a"});
        EXPECT_FALSE(kit::Toast::shared().current());
    }
    // An ordinary failure does raise a toast. This shows that the two checks above passed because
    // of their codes, and not because failures never reach the toast.
    engine(*b).fail({-1009, "The Internet connection appears to be offline.", "https://example.com/a"});
    ASSERT_TRUE(kit::Toast::shared().current());
    EXPECT_EQ(kit::Toast::shared().current()->content().message, "The Internet connection appears to be offline.");
}

TEST_F(Browser, CopyURLPutsThePageOnThePasteboard) {
    auto b = push("https://example.com/a");
    b->showLinkActions();
    // The action sheet is presented through the run loop, so it must be idle before an action can
    // be chosen.
    clock.runUntilIdle();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Copy URL"));
    clock.runUntilIdle();
    EXPECT_EQ(kit::Pasteboard::generalPasteboard().string(), "https://example.com/a");
    // Copying is followed by a second alert. Its title tells it apart from the sheet that was just
    // answered.
    auto alert = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "URL");
}

TEST_F(Browser, ShareLinkHandsThePageToTheShareSheetAnchoredOnTheToolbar) {
    auto b = push("https://example.com/a");
    engine(*b).navigate("https://example.com/b");
    b->showLinkActions();
    clock.runUntilIdle();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Share link"));
    clock.runUntilIdle();
    const auto& opened = CorvanaScreenFactory::opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, "share");
    EXPECT_TRUE(opened[0].presented);
    EXPECT_EQ(opened[0].params["url"].toString(), "https://example.com/b");
    // The toolbar travels as a plain view object, so the expected pointer is cast to the same
    // type. The comparison is by identity: it must be this navigation controller's toolbar.
    EXPECT_EQ(opened[0].params["view"].getObject<kit::View>(), std::static_pointer_cast<kit::View>(nav->toolbar()));
}

TEST_F(Browser, ReadLaterIsOfferedUnlessItsAccountWasEmptiedAndSavesThePage) {
    corvana::testing::FakeServer server;
    // Sends the save request to the fake server, so this has to be set before "Read later" is
    // chosen.
    kit::deployment::setOverride("instapaper.base", server.url(""));
    server.route("POST", "/api/add", corvana::testing::Reply::text(201, ""));
    auto b = push("https://example.com/a");
    engine(*b).navigate("https://example.com/story");
    // Gives an empty list when no sheet is shown, so a missing sheet appears as a failed
    // comparison and not as a null access.
    auto titles = [&] {
        std::vector<std::string> t;
        if (auto sheet = kit::testing::presentedAlert(*window))
            for (const auto& a : sheet->actions()) t.push_back(a.title);
        return t;
    };
    defaults().setObject(kit::Value(std::string()), "instaPaperUser");
    b->showLinkActions();
    clock.runUntilIdle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Tweet link", "Share link", "Copy URL", "Email URL", "Cancel"}));
    kit::testing::chooseAlertAction(*window, "Cancel");
    clock.runUntilIdle();

    defaults().setObject(kit::Value(std::string("reader")), "instaPaperUser");
    b->showLinkActions();
    clock.runUntilIdle();
    // With a user name stored, the sheet has six entries instead of five, and the new one sits
    // between "Share link" and "Copy URL".
    EXPECT_EQ(titles(), (std::vector<std::string>{"Tweet link", "Share link", "Read later", "Copy URL", "Email URL", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Read later"));
    auto overlayText = [&] {
        for (const auto& sub : b->view()->subviews())
            if (auto o = std::dynamic_pointer_cast<kit::ProgressOverlay>(sub)) return o->text();
        return std::string("(none)");
    };
    EXPECT_EQ(overlayText(), "Saving for later");
    // The answer comes from the server and not from the test clock, so the main loop runs until
    // the overlay's text changes, with a limit so that a lost reply fails the test.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return overlayText() == "Sent to Instapaper"; }, 20));
    const auto form = server.requests().at(0).formParams();
    // Looks for the one pair wherever it stands in the form, so other fields and their order do
    // not matter. The address is the page navigated to, not the link first opened.
    EXPECT_NE(std::find(form.begin(), form.end(), std::make_pair(std::string("url"), std::string("https://example.com/story"))),
              form.end());
    // The success message goes away by itself, within one and a half seconds on the test clock.
    clock.advance(1.5);
    EXPECT_EQ(overlayText(), "(none)");
    kit::deployment::clearOverrides();
}

TEST_F(Browser, FullScreenKeyTogglesTheBarsOnlyInFullScreenShakeMode) {
    auto b = push("https://example.com/a");
    EXPECT_EQ(QMBRAccelerometerSensor::sharedInstance().delegate(), b);
    // Runs the first command that matches Command-Shift-F and returns true; the comma calls the
    // action before the value is returned. False means that the browser offers no such key.
    auto pressFullScreen = [&] {
        for (const auto& k : b->keyCommands())
            if (k.matches("f", kit::KeyModifierCommand | kit::KeyModifierShift)) return k.action(), true;
        return false;
    };
    // In this mode the key is still offered and its action runs, but the bars must stay. In mode 1
    // below, the same key hides them.
    defaults().setObject(kit::Value(int64_t(2)), "shakeMode");
    ASSERT_TRUE(pressFullScreen());
    EXPECT_FALSE(nav->isNavigationBarHidden());

    defaults().setObject(kit::Value(int64_t(1)), "shakeMode");
    ASSERT_TRUE(pressFullScreen());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(nav->isToolbarHidden());
    EXPECT_TRUE(kit::Application::sharedApplication().isStatusBarHidden());
    EXPECT_TRUE(kit::Application::sharedApplication().isIdleTimerDisabled());
    // Calls the shake handler directly. It undoes what the key did: the bars return and the idle
    // timer is allowed again.
    b->accelerometerSensorDetected();
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(nav->isToolbarHidden());
    EXPECT_FALSE(kit::Application::sharedApplication().isIdleTimerDisabled());

    // Covered by another screen, it no longer hears shakes.
    nav->pushViewController(kit::ViewController::make(), false);
    clock.advance(0.5);
    EXPECT_EQ(QMBRAccelerometerSensor::sharedInstance().delegate(), nullptr);
}

TEST_F(Browser, ScrollingHidesTheBarsOnlyOnALoadedPageWithHideNavSwipe) {
    auto b = push("https://example.com/a");
    // Posts the message that the page's own script would send, under the same name that the script
    // check below looks for.
    auto scroll = [&](const std::string& direction) { b->webView()->engineScriptMessage("corvanaBrowserScroll", direction); };
    auto barsHidden = [&] { return std::make_pair(nav->isNavigationBarHidden(), nav->isToolbarHidden()); };
    const auto shown = std::make_pair(false, false), hidden = std::make_pair(true, true);

    // Off: scrolling leaves the bars alone, but the top of the page brings hidden bars back.
    engine(*b).navigate("https://example.com/b");
    // The last call after a finished navigation is the script put into the page, and its text must
    // contain the message's name.
    EXPECT_NE(engine(*b).calls().back().text.find("corvanaBrowserScroll"), std::string::npos)
        << "every loaded page reports its scrolling";
    scroll("down");
    EXPECT_EQ(barsHidden(), shown);
    // The bars are hidden by hand here, because with the setting off no scroll would hide them.
    nav->setNavigationBarHidden(true, false);
    nav->setToolbarHidden(true, false);
    scroll("top");
    EXPECT_EQ(barsHidden(), shown);

    defaults().setBool(true, "hideNavSwipe");
    // Starts a load without finishing it, to show that the setting alone is not enough.
    b->webView()->engineDidStart("https://example.com/c");
    scroll("down");
    EXPECT_EQ(barsHidden(), shown) << "not while the page is still loading";
    b->webView()->engineDidFinish("https://example.com/c");
    // Both conditions now hold, the setting on and the page loaded, so the next scroll down may
    // hide the bars.
    EXPECT_TRUE(b->hidesBarsOnScroll());
    scroll("down");
    EXPECT_EQ(barsHidden(), hidden);
    scroll("up");
    EXPECT_EQ(barsHidden(), shown);
    // Hides the bars once more, so that the start of the next navigation has something to bring
    // back.
    scroll("down");
    // A new navigation brings the bars back and stops hiding until it has loaded.
    b->webView()->engineDidStart("https://example.com/d");
    EXPECT_EQ(barsHidden(), shown);
    scroll("down");
    EXPECT_EQ(barsHidden(), shown);
    b->webView()->engineDidFinish("https://example.com/d");

    // Covered by another screen, the page's scrolling no longer touches the bars.
    nav->pushViewController(kit::ViewController::make(), false);
    clock.advance(0.5);
    // The page is loaded and the setting is still on, so being covered is the only reason for this
    // to be false.
    EXPECT_FALSE(b->hidesBarsOnScroll());
    scroll("down");
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

// Needs no fixture, since the address is built by a static function from its two arguments alone.
TEST(Reader, RequestCarriesTheThemeAndTheEscapedLink) {
    const std::string light = QMBRReadabilityViewController::readerRequestURL("https://a.b/c?x=1&y=2", false);
    EXPECT_NE(light.find("/read/index.php?forcetheme=true&zoomed=true&theme=light&url="), std::string::npos);
    EXPECT_NE(light.find("url=https%3A%2F%2Fa.b%2Fc%3Fx%3D1%26y%3D2"), std::string::npos);
    // An unescaped "&y=2" would end the url parameter early and become a parameter of the reader's
    // own request. Escaped as "%26y%3D2", it stays part of the link.
    EXPECT_EQ(light.find("&y="), std::string::npos);
    EXPECT_NE(QMBRReadabilityViewController::readerRequestURL("x", true).find("theme=dark"), std::string::npos);
}

TEST_F(Browser, ReaderOpensThePageItselfByBrowserMode) {
    // Mode 3 presents the Safari page over the reader, and mode 0 pushes the in-app browser onto
    // the reader's own stack.
    for (int64_t mode : {3, 0}) {
        defaults().setInteger(mode, "browserMode");
        auto reader = QMBRReadabilityViewController::init();
        reader->setUrl("https://example.com/story");
        // The reader gets its own navigation controller, so a pushed page can be found on top of
        // that stack.
        auto readerNav = kit::NavigationController::initWithRootViewController(reader);
        root->presentViewController(readerNav, false);
        clock.advance(0.5);
        reader->openOriginal();
        clock.advance(0.5);
        if (mode == 3) {
            auto page = std::dynamic_pointer_cast<QMBRSafariViewController>(reader->presentedViewController());
            ASSERT_TRUE(page);
            EXPECT_EQ(page->url(), "https://example.com/story");
            // The presented page is closed before the reader below it. A pushed page needs no such
            // step, because it leaves with the navigation controller.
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
