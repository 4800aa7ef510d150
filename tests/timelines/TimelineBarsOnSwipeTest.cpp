// Timelines with "hideNavSwipe": a swipe up through the rows hides the navigation bar while the list
// scrolls, a swipe down brings it back, and the bar is shown again and hiding stops when the screen
// goes; with the setting off the bar stays.
#include <gtest/gtest.h>

#include "kit/testing/ViewDriver.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace {

using namespace corvana::testing;

class TimelineBarsOnSwipe : public TimelineScreenTest {
protected:
    std::shared_ptr<HomeLikeScreen> shownWithRows(bool hideNavSwipe) {
        kit::UserDefaults::standardUserDefaults().setBool(hideNavSwipe, "hideNavSwipe");
        routeHome("[]");
        auto s = HomeLikeScreen::make();
        show(s);
        EXPECT_TRUE(loaded(s));
        hold(s, messages(260, 100));
        settle();
        return s;
    }
    // A swipe through the middle of the list as it shows, by dy (negative: up).
    void swipe(const std::shared_ptr<HomeLikeScreen>& s, double dy) {
        auto table = s->tableView();
        const kit::Point from{400, table->contentOffset().y + 350};
        ASSERT_TRUE(kit::testing::drag(*table, from, {from.x, from.y + dy}, 5, true));
        settle();
    }
};

TEST_F(TimelineBarsOnSwipe, WithTheSettingOnASwipeUpHidesTheBarAndADownOneBringsItBack) {
    auto s = shownWithRows(true);
    auto table = s->tableView();
    ASSERT_FALSE(nav->isNavigationBarHidden());
    const double top = table->contentOffset().y;

    swipe(s, -250);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    EXPECT_EQ(table->superview()->frame().origin.y, 0) << "the list takes the bar's room";
    EXPECT_GT(table->contentOffset().y, top + 150) << "the rows scrolled with the finger";

    swipe(s, 250);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(nav->navigationBar()->isHidden());

    // A toolbar another screen left up is kept out of the way whichever way the bar goes.
    nav->setToolbarHidden(false);
    swipe(s, -250);
    swipe(s, 250);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_TRUE(nav->isToolbarHidden());
}

// A flick hides the bar on its way: the row under the finger stays under it as the list takes the
// bar's room, and once released the list stays where the flick left it.
TEST_F(TimelineBarsOnSwipe, AFlickThatHidesTheBarEndsWhereItWasLeft) {
    auto s = shownWithRows(true);
    auto table = s->tableView();
    const double grabbed = table->contentOffset().y + 500;
    const double fingerStart = table->convertPointToView({400, grabbed}, nullptr).y;
    ASSERT_TRUE(kit::testing::drag(*table, {400, grabbed}, {400, grabbed - 250}, 5, false));
    ASSERT_TRUE(nav->isNavigationBarHidden());
    const double released = table->contentOffset().y;
    EXPECT_EQ(table->convertPointToView({400, grabbed}, nullptr).y, fingerStart - 250);
    settle();
    EXPECT_EQ(table->contentOffset().y, released);
    EXPECT_EQ(table->convertPointToView({400, grabbed}, nullptr).y, fingerStart - 250);
}

// Back at the top the bar a swipe hid comes back: by the status bar's scroll to the top, and, when
// reaching the top marks the list read, by any scroll that ends exactly there.
TEST_F(TimelineBarsOnSwipe, TheTopOfTheListBringsTheBarBack) {
    struct Case {
        const char* what;
        int64_t markReadHandler;
        std::function<void(kit::TableView&)> toTop;
    };
    const Case cases[] = {
        {"status bar tap", 0, [](kit::TableView& t) { t.scrollToTop(); }},
        {"scrolled to the top, marking read there", 3, [](kit::TableView& t) { t.setContentOffset({0, 0}); }},
    };
    for (const auto& c : cases) {
        setSetting("markReadHandler", c.markReadHandler);
        auto s = shownWithRows(true);
        swipe(s, -250);
        ASSERT_TRUE(nav->isNavigationBarHidden()) << c.what;
        c.toTop(*s->tableView());
        settle();
        EXPECT_FALSE(nav->isNavigationBarHidden()) << c.what;
        EXPECT_TRUE(nav->isToolbarHidden()) << c.what;
    }
    // Without marking read at the top, a scroll there leaves the bar to the swipes.
    setSetting("markReadHandler", 0);
    auto s = shownWithRows(true);
    swipe(s, -250);
    s->tableView()->setContentOffset({0, 0});
    settle();
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

TEST_F(TimelineBarsOnSwipe, WithTheSettingOffTheBarStays) {
    auto s = shownWithRows(false);
    const double top = s->tableView()->contentOffset().y;
    swipe(s, -250);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_GT(s->tableView()->contentOffset().y, top + 150);
}

TEST_F(TimelineBarsOnSwipe, LeavingTheScreenShowsTheBarAndStopsHidingUntilItIsBack) {
    auto s = shownWithRows(true);
    swipe(s, -250);
    ASSERT_TRUE(nav->isNavigationBarHidden());

    // Another screen on top: the bar is back and swipes over it leave it.
    auto next = kit::ViewController::make();
    nav->pushViewController(next, false);
    settle();
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(nav->hidesBarsOnSwipe());
    auto page = kit::ScrollView::make(next->view()->bounds());
    page->setContentSize({1024, 5000});
    next->view()->addSubview(page);
    ASSERT_TRUE(kit::testing::drag(*page, {400, 400}, {400, 150}, 5, true));
    settle();
    EXPECT_FALSE(nav->isNavigationBarHidden());

    // Back on the list, swipes hide the bar again.
    nav->popViewControllerAnimated(false);
    settle();
    swipe(s, -250);
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

}  // namespace
