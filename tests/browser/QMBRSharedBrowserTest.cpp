// The detail's page full screen, on the web-view stand-in: it shows the page already in the shared
// web view without loading it again, refuses what it hands elsewhere, and leaves the view blank.
#include <gtest/gtest.h>

#include "app/CorvanaScreenMakers.h"
#include "browser/QMBRSharedBrowserViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/components/ProgressOverlay.h"
#include "kit/components/Toast.h"
#include "kit/foundation/Deployment.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "cells/QMBRWebView.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/support/FakeServer.h"

namespace {

using corvana::testing::FakeServer;
using corvana::testing::Reply;

// Puts the shared web view into the state a detail screen leaves behind, so that each test starts
// with a loaded page. The web view and the sensor are process-wide objects, which is why they are
// reset both before and after a test.
class SharedBrowser : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // The reset has to come before sharedInstance() is asked for below, or web would hold the
        // view of an earlier test.
        QMBRWebView::resetSharedInstance();
        QMBRAccelerometerSensor::resetSharedInstance();
        // What the detail left: its page loaded in the shared view, its map's touch area on top.
        web = QMBRWebView::sharedInstance();
        web->loadRequest("https://example.com/story");
        engine().navigate("https://example.com/story");
        web->addSubview(std::make_shared<MapViewButton>());
        // The engine gives this answer to a script, and the browser's question for document.title
        // is where the tests see it.
        engine().setScriptResult("A story");
    }
    // The shared objects are dropped after the base class has finished. Left alone, they would
    // carry a page and a delegate into the next test.
    void TearDown() override {
        BrowserTest::TearDown();
        QMBRWebView::resetSharedInstance();
        QMBRAccelerometerSensor::resetSharedInstance();
    }
    // A type of the test's own, so the browser can recognise it by nothing but the class name it
    // reports.
    struct MapViewButton : kit::View {
        std::string className() const override { return "MapViewButton"; }
    };
    // Looks the engine up through web on each call, so it can be used once SetUp() has fetched the
    // shared view.
    kit::RecordingWebEngine& engine() { return *kit::RecordingWebEngine::of(*web); }
    // Presents the browser for status 42 and lets the clock pass the presentation, so callers see
    // a settled screen.
    std::shared_ptr<QMBRSharedBrowserViewController> open() {
        auto b = QMBRSharedBrowserViewController::presentFrom(*root, "42");
        clock.advance(0.5);
        return b;
    }
    // Gives an empty list when no sheet is up, so a missing sheet shows as a failed comparison and
    // not as a null access.
    std::vector<std::string> sheetTitles() {
        std::vector<std::string> titles;
        if (auto sheet = kit::testing::presentedAlert(*window))
            for (const auto& a : sheet->actions()) titles.push_back(a.title);
        return titles;
    }

    std::shared_ptr<QMBRWebView> web;
};

TEST_F(SharedBrowser, ShowsThePageTheDetailLoadedAtOnceWithItsTitle) {
    // Counted before opening, because the set-up has already left calls of its own in the list.
    const size_t calls = engine().calls().size();
    auto b = open();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->webView(), web);
    EXPECT_EQ(b->statusId(), "42");
    EXPECT_EQ(web->superview(), b->view());
    EXPECT_EQ(web->frame(), b->view()->bounds());
    // Nothing was loaded: the only thing asked of the page is its title.
    ASSERT_EQ(engine().calls().size(), calls + 1);
    EXPECT_EQ(engine().calls().back().kind, "script");
    EXPECT_EQ(engine().calls().back().text, "document.title");
    EXPECT_EQ(b->navigationItem().title(), "A story");
    EXPECT_EQ(b->navigationItem().leftBarButtonItem()->displayTitle(), "Close");
    EXPECT_EQ(b->navigationItem().rightBarButtonItem()->displayTitle(), "Reload");
    EXPECT_EQ(b->toolbarItems().size(), 7u);
    for (const auto& sub : web->subviews()) EXPECT_NE(sub->className(), "MapViewButton");
    // The browser takes over both delegates while it is open; closing has to give them up again.
    EXPECT_EQ(web->navigationDelegate(), b);
    EXPECT_EQ(QMBRAccelerometerSensor::sharedInstance().delegate(), b);
}

TEST_F(SharedBrowser, RefusesWhatItHandsElsewhere) {
    auto b = open();
    // The outside field says whether the address is expected to be handed to the system as well as
    // refused by the web view.
    struct Case {
        std::string url;
        kit::NavigationPolicy policy;
        bool outside;
    } cases[] = {
        {"https://itunes.apple.com/app/id1", kit::NavigationPolicy::Cancel, true},
        {"mailto:someone@example.com", kit::NavigationPolicy::Cancel, true},
        {"myapp://open", kit::NavigationPolicy::Cancel, true},
        {"https://example.com/next", kit::NavigationPolicy::Allow, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The list of opened addresses grows from row to row, so each row compares with the count
        // just before it: the second refused link, for example, takes it from 1 to 2.
        const size_t outside = openedOutside().size();
        EXPECT_EQ(engine().navigate(c.url), c.policy);
        // The hand-over may wait for the run loop, so pending work is finished before anything is
        // counted.
        clock.runUntilIdle();
        EXPECT_EQ(openedOutside().size(), outside + (c.outside ? 1 : 0));
        if (c.outside) { EXPECT_EQ(openedOutside().back(), c.url); }
    }
    EXPECT_EQ(web->url(), "https://example.com/next");

    // The favourites service's pages are loaded again through the scheme that signs them.
    kit::deployment::setOverride("favstar.base", "https://fav.example");
    // The https address is refused and then loaded again with its scheme exchanged, host and path
    // unchanged.
    EXPECT_EQ(engine().navigate("https://fav.example/t/1"), kit::NavigationPolicy::Cancel);
    clock.runUntilIdle();
    EXPECT_EQ(engine().loadedUrls().back(), "corvana-signed://fav.example/t/1");
    // The signed form has to be let through, or the reload would be refused and started again
    // without end.
    EXPECT_EQ(engine().navigate("corvana-signed://fav.example/t/1"), kit::NavigationPolicy::Allow);
    // Whoever asks for the page's address gets the ordinary https form back, not the internal
    // scheme.
    EXPECT_EQ(b->pageURL(), "https://fav.example/t/1");
    kit::deployment::clearOverrides();

    // A theme link opens the theme list over the browser, which covers (and so quiets) it.
    EXPECT_EQ(engine().navigate("http://themes.corvana.com/d/abc"), kit::NavigationPolicy::Cancel);
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "themes");
    EXPECT_EQ(CorvanaScreenFactory::opened().back().params["install_url"].toString(), "http://themes.corvana.com/d/abc");
    // A refused navigation leaves the current address alone, so the view still stands on the page
    // allowed before it.
    EXPECT_EQ(web->url(), "corvana-signed://fav.example/t/1");
}

TEST_F(SharedBrowser, CloseLeavesTheSharedViewBlankAndFreeForTheDetail) {
    auto b = open();
    b->close();
    clock.advance(1);
    // The check below counts back from the end of the list; with fewer than two calls the unsigned
    // index would wrap round.
    ASSERT_GE(engine().calls().size(), 2u);
    const auto& last = engine().calls().back();
    EXPECT_EQ(last.kind, "html");
    EXPECT_EQ(last.text, "");
    // The running load is stopped first and the blank page loaded after it, so that a late page
    // cannot fill the view again.
    EXPECT_EQ(engine().calls()[engine().calls().size() - 2].kind, "stop");
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // The web view and the sensor outlive this screen, so both must be free for the next one to
    // use them.
    EXPECT_EQ(web->navigationDelegate(), nullptr);
    EXPECT_EQ(QMBRAccelerometerSensor::sharedInstance().delegate(), nullptr);
}

TEST_F(SharedBrowser, LoadsErrorsAndReload) {
    auto b = open();
    // Calls the web view the way its engine would when a load begins, without asking the engine
    // for a load.
    web->engineDidStart("https://example.com/slow");
    EXPECT_TRUE(b->isLoading());
    EXPECT_EQ(b->reloadButton()->displayTitle(), "Stop");
    // One button does both jobs: its action stops while a page is loading and reloads otherwise.
    b->reloadButton()->sendAction();
    EXPECT_EQ(engine().calls().back().kind, "stop");
    // A load a newer one replaced: the newer one is still loading.
    engine().fail({kit::kWebErrorFrameLoadInterrupted, "cut short", ""});
    EXPECT_FALSE(kit::Toast::shared().current());
    EXPECT_TRUE(b->isLoading()) << "a replaced load is not the end of loading";
    // The stop the button asked for: no error, and the button is Reload again.
    engine().fail({kit::kWebErrorCancelled, "cut short", ""});
    EXPECT_FALSE(kit::Toast::shared().current());
    EXPECT_FALSE(b->isLoading());
    EXPECT_EQ(b->reloadButton()->displayTitle(), "Reload");
    web->engineDidStart("https://example.com/slow");
    // An error that is neither of the two quiet ones above is shown to the user, and it also ends
    // the loading state.
    engine().fail({-1009, "The Internet connection appears to be offline.", ""});
    ASSERT_TRUE(kit::Toast::shared().current());
    EXPECT_FALSE(b->isLoading());
    b->reloadButton()->sendAction();
    EXPECT_EQ(engine().calls().back().kind, "reload");

    // With no page, reload loads the browser's own link, if it has one.
    web->loadHTMLString("", "");
    // Empty content that has finished loading leaves the view without a page address, which is the
    // case where a plain reload has nothing to repeat.
    web->engineDidFinish("");
    b->setUrl("https://example.com/fallback");
    b->reloadPressed();
    EXPECT_EQ(engine().loadedUrls().back(), "https://example.com/fallback");
}

TEST_F(SharedBrowser, LinkActionsOfferReadLaterUnlessItsAccountWasEmptied) {
    auto b = open();
    // A stored empty user name hides the entry, while a missing one, as after the removal further
    // down, still offers it.
    defaults().setObject(kit::Value(std::string()), "instaPaperUser");
    b->showLinkActions();
    clock.advance(0.5);
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Tweet link", "Share link", "Copy URL", "Email URL", "Cancel"}));
    // The first sheet has to be gone before the second opens, because the titles are read from
    // whichever alert is presented.
    kit::testing::chooseAlertAction(*window, "Cancel");
    clock.advance(0.5);

    defaults().removeObjectForKey("instaPaperUser");
    b->showLinkActions();
    clock.advance(0.5);
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Tweet link", "Share link", "Read later", "Copy URL", "Email URL", "Cancel"}));
    // The screen behind the tweet action has to be the real one for the casts below to succeed.
    corvanaInstallScreenMakers();
    kit::testing::chooseAlertAction(*window, "Tweet link");
    clock.advance(0.5);
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "compose");
    EXPECT_EQ(CorvanaScreenFactory::opened().back().params["text"].toString(), "https://example.com/story");
    // The factory's record holds the screen weakly, so the lock gives null if the screen has
    // already gone; the check that follows covers that and a wrong type.
    auto made = std::dynamic_pointer_cast<kit::NavigationController>(CorvanaScreenFactory::opened().back().screen.lock());
    ASSERT_TRUE(made);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRTweetPostViewController>(made->topViewController()));
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "https://example.com/story");
    // The post is a shared object and the screen is still up, so both are finished here and not
    // left for the next test.
    QMBRTweetPostViewController::dismiss();
    clock.runUntilIdle();
}

// Runs one accepted and one refused request against a local server, following the progress overlay
// through its texts and, on refusal, the alert that takes its place.
TEST_F(SharedBrowser, ReadLaterReportsTheServicesAnswer) {
    FakeServer server;
    kit::deployment::setOverride("instapaper.base", server.url(""));
    defaults().setObject(kit::Value(std::string("reader")), "instaPaperUser");
    auto b = open();
    // Turns the overlay's state into a text, with (none) standing for no overlay, so the same
    // helper can check both its message and its removal.
    auto overlayText = [&] {
        for (const auto& sub : b->view()->subviews())
            if (auto o = std::dynamic_pointer_cast<kit::ProgressOverlay>(sub)) return o->text();
        return std::string("(none)");
    };

    server.route("POST", "/api/add", Reply::text(201, ""));
    b->readLater();
    EXPECT_EQ(overlayText(), "Saving for later");
    // The answer comes over a real connection, so this wait turns the run loop. The overlay's
    // later disappearance is on the virtual clock and needs the advance below.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return overlayText() == "Sent to Instapaper"; }, 20));
    const auto form = server.requests().at(0).formParams();
    EXPECT_NE(std::find(form.begin(), form.end(), std::make_pair(std::string("url"), std::string("https://example.com/story"))),
              form.end());
    clock.advance(1.5);
    EXPECT_EQ(overlayText(), "(none)");

    // The same path gets a new answer for the second request.
    server.route("POST", "/api/add", Reply::text(403, ""));
    b->readLater();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return kit::testing::presentedAlert(*window) != nullptr; }, 20));
    EXPECT_EQ(kit::testing::presentedAlert(*window)->title(), "Instapaper Error");
    EXPECT_EQ(overlayText(), "(none)");
    kit::deployment::clearOverrides();
}

// The setting is read at each shake: changing it from 2 to 1 takes effect on the open browser
// without presenting it again.
TEST_F(SharedBrowser, AShakeTogglesTheBarsOnlyInFullScreenMode) {
    auto b = open();
    auto* bar = b->navigationController();
    ASSERT_TRUE(bar);
    defaults().setObject(kit::Value(int64_t(2)), "shakeMode");
    b->accelerometerSensorDetected();
    EXPECT_FALSE(bar->isNavigationBarHidden());
    defaults().setObject(kit::Value(int64_t(1)), "shakeMode");
    b->accelerometerSensorDetected();
    EXPECT_TRUE(bar->isNavigationBarHidden());
    EXPECT_TRUE(bar->isToolbarHidden());
    // With the bars hidden the device is kept from going to sleep, and bringing them back has to
    // lift that again.
    EXPECT_TRUE(kit::Application::sharedApplication().isIdleTimerDisabled());
    b->accelerometerSensorDetected();
    EXPECT_FALSE(bar->isNavigationBarHidden());
    EXPECT_FALSE(bar->isToolbarHidden());
    EXPECT_FALSE(kit::Application::sharedApplication().isIdleTimerDisabled());
}

}  // namespace
