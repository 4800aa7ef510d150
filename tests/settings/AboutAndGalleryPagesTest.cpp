// The About screens and the theme gallery's page screen: which links load in the page, which leave
// the application, which open another page or the theme install, and the shared web view handed
// from one user to the next.
#include <gtest/gtest.h>

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Deployment.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "model/windowOverlay.h"
#include "settings/QMBRAboutSettingsViewController.h"
#include <algorithm>
#include "settings/UICTableViewCellSwitch.h"
#include "net/QMBRDebugViewController.h"
#include "net/QMBRDebugObject.h"
#include "settings/QMBRManualViewController.h"
#include "settings/QMBRSettingViewController.h"
#include "cells/QMBRWebView.h"
#include "tests/settings/SettingsTestSupport.h"

// Runs the About screens and the theme gallery with a recording web engine, so a test can read
// which addresses were loaded and ask for the policy on a link without a network. The shared web
// view, the record of opened screens and the application object outlive a single test, so they are
// reset both before and after it. Row taps and link hand-overs take effect through the queue,
// which is why clock.advance(0) comes before their results are read. The gallery fixture builds on
// this one but presents a navigation stack of its own.
class AboutScreens : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        QMBRWebView::resetSharedInstance();
        CorvanaScreenFactory::reset();
        kit::Application::sharedApplication().reset();
    }
    void TearDown() override {
        QMBRWebView::resetSharedInstance();
        CorvanaScreenFactory::reset();
        kit::Application::sharedApplication().reset();
        // Some tests replace addresses and account names with deployment overrides, which would
        // otherwise still hold in the next test.
        kit::deployment::clearOverrides();
        SettingsTest::TearDown();
    }
    // Looks the engine up from the shared view at each call, so no stale engine is kept across a
    // reset. The view has to be run by a recording engine, as the result is dereferenced directly.
    kit::RecordingWebEngine& sharedEngine() { return *kit::RecordingWebEngine::of(*QMBRWebView::sharedInstance()); }
};

TEST_F(AboutScreens, LegalPageLoadsTheBundledTextAndSendsPlainHttpLinksOutside) {
    show(std::make_shared<QMBRAboutSettingsViewController>());
    tapRow("Legal information");
    clock.advance(0);
    auto page = std::dynamic_pointer_cast<QMBRAboutViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "Corvana for Linux v" + kit::Bundle::mainBundle().version());
    const std::string readme = kit::Bundle::mainBundle().pathForResource("readme", "html");
    ASSERT_FALSE(readme.empty());
    EXPECT_EQ(sharedEngine().loadedUrls().back(), "file://" + readme);
    // The page does not own a web view: it takes the shared one in as a subview of its own view.
    EXPECT_EQ(QMBRWebView::sharedInstance()->superview(), page->view());

    // The two licence links differ in their scheme. Plain http is cancelled in the page and handed
    // to the system, while https may load in place, so only the first one may turn up in
    // openedURLs().
    EXPECT_EQ(sharedEngine().navigate("http://www.apache.org/licenses/"), kit::NavigationPolicy::Cancel);
    EXPECT_EQ(sharedEngine().navigate("https://www.gnu.org/licenses/"), kit::NavigationPolicy::Allow);
    clock.advance(0);  // the hand-over to the system is queued, never made inside the callback
    EXPECT_EQ(kit::Application::sharedApplication().openedURLs(), std::vector<std::string>{"http://www.apache.org/licenses/"});
}

TEST_F(AboutScreens, ChangelogReusesTheSharedViewWithoutTheMapsButtonAndLeavesItFree) {
    // An earlier user (the tweet detail's map) left its arrow button on the shared view.
    class MapViewButton : public kit::View {
    public:
        std::string className() const override { return "MapViewButton"; }
    };
    // Planted before any page is opened. The loop at the end looks for it by class name, so the
    // override of className() is what makes the check work.
    QMBRWebView::sharedInstance()->addSubview(std::make_shared<MapViewButton>());
    show(std::make_shared<QMBRAboutSettingsViewController>());
    tapRow("Legal information");
    clock.advance(0);
    // The shared view outlives the page that borrowed it, so leaving has to clear the delegate;
    // otherwise the view would still point at a page that is no longer on screen.
    goBack();
    EXPECT_FALSE(QMBRWebView::sharedInstance()->navigationDelegate());  // cleared on leaving
    tapRow("Changelog");
    clock.advance(0);
    auto page = std::dynamic_pointer_cast<QMBRAboutViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->file(), "changelog");
    // The changelog is a .txt resource, where the legal page is an .html one, so the type has to
    // follow the file.
    EXPECT_EQ(sharedEngine().loadedUrls().back(), "file://" + kit::Bundle::mainBundle().pathForResource("changelog", "txt"));
    EXPECT_EQ(QMBRWebView::sharedInstance()->tag(), QMBRWebView::kTag);
    for (const auto& sub : QMBRWebView::sharedInstance()->subviews()) EXPECT_NE(sub->className(), "MapViewButton");
}

TEST_F(AboutScreens, FeedbackProfileAndPrivacyRows) {
    // The expected rows and links follow from these three values: the account "makers" gives the
    // row "@makers", and the web base, which already ends in a slash, is joined to
    // "apps/privacy-policy/" without a second one.
    kit::deployment::setOverride("corvana.feedbackAddress", "help@example.com");
    kit::deployment::setOverride("corvana.twitterAccount", "makers");
    kit::deployment::setOverride("corvana.webBase", "https://www.example.com/");
    auto screen = std::make_shared<QMBRAboutSettingsViewController>();
    show(screen);
    EXPECT_EQ(screen->tableViewTitleForFooterInSection(*screen->tableView(), 0), "Running in 64 bit mode");
    tapRow("Feedback");
    clock.advance(0);
    // The subject "Corvana 2 feedback" has to be percent-encoded. In "%202%20" the first escape is
    // a space, then comes the digit 2, then another space.
    EXPECT_EQ(kit::Application::sharedApplication().openedURLs(),
              std::vector<std::string>{"mailto:help@example.com?subject=Corvana%202%20feedback"});
    tapRow("@makers");
    clock.advance(0);
    // "Privacy Policy" is a row of the About table, so the profile screen has to go before it can
    // be tapped.
    goBack();
    tapRow("Privacy Policy");
    clock.advance(0);
    const auto& opened = CorvanaScreenFactory::opened();
    // Two screens from three rows: feedback goes to the system as a mailto link and never through
    // the screen factory.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].kind, "profile");
    EXPECT_EQ(opened[0].params["screen_name"].string(), "makers");
    EXPECT_EQ(opened[1].kind, "link");
    EXPECT_EQ(opened[1].params["url"].string(), "https://www.example.com/apps/privacy-policy/");
}

// Support: the user turns debug mode on with a tap on its switch, and "Response Log" shows what the
// log file holds.
TEST_F(AboutScreens, DebugModeSwitchAndResponseLogAreReachable) {
    // Starts from a known "off", so a single tap has to end in "on".
    defaults().setBool(false, "debugMode");
    auto record = std::make_shared<QMBRDebugObject>();
    record->setUrl("https://api.example/1.1/user.json");
    record->setStatusCode(420);
    record->setResponse("Enhance your calm");
    record->setRequestDate(kit::Date(1000));
    // The record is saved before any screen exists, so the text found at the end can only have
    // come from the stored log.
    ASSERT_TRUE(QMBRDebugLog::save({record}));
    show(std::make_shared<QMBRAboutSettingsViewController>());
    auto row = std::dynamic_pointer_cast<UICTableViewCellSwitch>(cellFor("Debug Mode"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->sw()->isOn());
    ASSERT_TRUE(kit::testing::tap(*row->sw()));
    EXPECT_TRUE(defaults().boolForKey("debugMode"));
    tapRow("Response Log");
    clock.advance(0);
    auto log = std::dynamic_pointer_cast<QMBRDebugViewController>(nav->topViewController());
    ASSERT_TRUE(log);
    EXPECT_EQ(log->title(), "Response Log");
    // Lays the table out first, so that its cells exist when the visible texts are collected.
    window->layoutIfNeeded();
    auto texts = kit::testing::visibleTexts(*window);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "https://api.example/1.1/user.json"), texts.end());
}

TEST_F(AboutScreens, RootRowOpensAbout) {
    show(std::make_shared<QMBRSettingViewController>());
    auto root = top();
    // Selects by position, not by title: the About row has to stay first in section 5 of the root
    // screen, or this test opens something else.
    root->tableView()->userSelectRowAtIndexPath({5, 0});
    clock.advance(0);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRAboutSettingsViewController>(nav->topViewController()));
}

// Presents the gallery over an empty base screen and puts its stack into nav, so each test begins
// with the top page loaded. The theme server's address is set before the gallery is made, because
// that host is what tells a theme link from an ordinary page link.
class GalleryPages : public AboutScreens {
protected:
    void SetUp() override {
        AboutScreens::SetUp();
        kit::deployment::setOverride("corvana.themeBase", "https://themes.example.com");
        base = std::make_shared<kit::ViewController>();
        window->setRootViewController(base);
        gallery = QMBRManualViewController::makeNavigationController("https://themes.example.com/top/");
        base->presentViewController(gallery, false);
        clock.advance(0);
        nav = gallery;
    }
    // Looks at the top of the stack at each call, so after a push it means the new page. Gives
    // null if the top screen is of another kind.
    std::shared_ptr<QMBRManualViewController> page() const {
        return std::dynamic_pointer_cast<QMBRManualViewController>(gallery->topViewController());
    }
    // Follows page(), so after a push this is the new page's engine. A test that wants an earlier
    // page has to keep its own pointer to it.
    kit::RecordingWebEngine& engine() const { return *kit::RecordingWebEngine::of(*page()->webView()); }

    std::shared_ptr<kit::ViewController> base;
    std::shared_ptr<kit::NavigationController> gallery;
};

TEST_F(GalleryPages, LoadsBehindTheOverlayAndTakesThePagesTitle) {
    auto first = page();
    EXPECT_EQ(first->title(), "Manual");
    EXPECT_EQ(engine().loadedUrls(), std::vector<std::string>{"https://themes.example.com/top/"});
    // The page's title is asked for by script, so the answer has to be ready before the navigation
    // is reported.
    engine().setScriptResult("Top Themes");
    // Navigation of type Other stands for the page's own load and is let through. The links in the
    // next test are given without a type and are cancelled.
    EXPECT_EQ(engine().navigate("https://themes.example.com/top/", kit::NavigationType::Other), kit::NavigationPolicy::Allow);
    clock.advance(0);
    EXPECT_EQ(first->title(), "Top Themes");
    EXPECT_TRUE(first->overlay()->overlayView()->isHidden());
}

TEST_F(GalleryPages, LinksOpenPagesOnTopAndThemeLinksOnTheLongHostOpenTheInstall) {
    auto first = page();
    // Another gallery page: a new page screen, not a navigation in place.
    EXPECT_EQ(engine().navigate("https://themes.example.com/recent/"), kit::NavigationPolicy::Cancel);
    clock.advance(0);
    ASSERT_EQ(gallery->viewControllers().size(), 2u);
    EXPECT_EQ(page()->url(), "https://themes.example.com/recent/");
    // The same theme link on the short host is just another page.
    EXPECT_EQ(engine().navigate("https://thm.example.com/d/42"), kit::NavigationPolicy::Cancel);
    clock.advance(0);
    ASSERT_EQ(gallery->viewControllers().size(), 3u);
    EXPECT_EQ(page()->url(), "https://thm.example.com/d/42");
    // A theme link on the theme server (any letter case) opens the install flow.
    EXPECT_EQ(engine().navigate("HTTPS://Themes.Example.com/d/42"), kit::NavigationPolicy::Cancel);
    clock.advance(0);
    const auto& opened = CorvanaScreenFactory::opened();
    // One entry only: the gallery pushes its own pages and does not go through the factory. The
    // install address keeps the letter case of the link, even though the host was matched without
    // regard to case.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, "themes");
    EXPECT_EQ(opened[0].params["install_url"].string(), "HTTPS://Themes.Example.com/d/42");
}

TEST_F(GalleryPages, ComingBackLoadsThePageAgainBehindTheOverlay) {
    auto first = page();
    // Holding the first view keeps it alive after the screen has replaced it, so it can be
    // compared and its delegate checked.
    auto firstView = first->webView();
    engine().navigate("https://themes.example.com/recent/");
    clock.advance(0);
    gallery->popViewControllerAnimated(false);
    clock.advance(0);
    ASSERT_EQ(page(), first);
    EXPECT_NE(first->webView(), firstView);  // a new web view, so the page loads again
    // This is the new view's engine, so its list starts afresh: one load, of the page's own
    // address and not of the page that was just left.
    EXPECT_EQ(engine().loadedUrls(), std::vector<std::string>{"https://themes.example.com/top/"});
    // No navigation has been reported on the new view yet, so the overlay has to cover it still.
    EXPECT_FALSE(first->overlay()->overlayView()->isHidden());
    EXPECT_FALSE(firstView->navigationDelegate());
}

TEST_F(GalleryPages, FailuresShowAnErrorButRefusedLoadsDoNot) {
    // Cancelling a navigation, as happens for links that open elsewhere, can itself be reported as
    // a failed load. These two codes therefore must not raise an alert.
    engine().fail({kit::kWebErrorFrameLoadInterrupted, "Frame load interrupted", ""});
    engine().fail({kit::kWebErrorCancelled, "cancelled", ""});
    clock.advance(0);
    EXPECT_FALSE(kit::testing::presentedAlert(*window));
    // Carries neither of the two codes above, so it counts as a real failure, and its description
    // becomes the alert's message.
    engine().fail({-1004, "Could not connect to the server.", "https://themes.example.com/top/"});
    clock.advance(0);
    auto a = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title(), "Error");
    EXPECT_EQ(a->message(), "Could not connect to the server.");
    // The overlay has to go after a failure too, or the page would look as if it were loading for
    // ever.
    EXPECT_TRUE(page()->overlay()->overlayView()->isHidden());
}
