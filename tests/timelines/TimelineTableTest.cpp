// The table of a timeline screen: which cell a row gets, a tap on a row, stepping through tweets, the
// swipe actions, and adding a gap marker by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaScreenMakers.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/ui/Application.h"
#include "kit/ui/KeyCommand.h"
#include "kit/ui/SegmentedControl.h"
#include "cells/QMBRGapCell.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusMuffledCell.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace {

using namespace corvana::testing;

class TimelineTable : public TimelineScreenTest {
protected:
    void SetUp() override {
        routeHome("[]");
        CorvanaScreenFactory::registerMaker("detail", [this](const kit::Value& params) {
            opened.push_back(QMBRTweetShowRequest::fromParams(params));
            auto vc = kit::ViewController::make();
            vc->setTitle("detail");
            return vc;
        });
        screen = HomeLikeScreen::make("");
        show(screen);
        loaded(screen);
    }
    // Newest first: tweets 30 .. 21, with a gap marker and a retweet among them.
    void holdMixedRows() {
        auto rows = messages(30, 21);
        rows[3] = message("27", QMBRTimeline::kGapName, QMBRTimeline::kGapText);
        rows[3]->setLocation("20");
        rows[3]->setSource("27");
        rows[3]->setStatus(1);  // as the timeline makes them
        rows[5]->setRtStatusId("7");
        rows[5]->setRt(message("7", "bob"));
        hold(screen, rows);
    }
    std::shared_ptr<kit::TableViewCell> cellAt(int64_t row) { return screen->tableView()->cellForRowAtIndexPath({0, row}); }
    std::vector<std::string> actionTitles(int64_t row, int64_t section = 0) {
        std::vector<std::string> out;
        for (const auto& a : screen->tableViewEditActionsForRowAtIndexPath(*screen->tableView(), {section, row}))
            out.push_back(a.title);
        return out;
    }

    void TearDown() override { CorvanaScreenFactory::reset(); }

    std::shared_ptr<HomeLikeScreen> screen;
    std::vector<QMBRTweetShowRequest> opened;
};

TEST_F(TimelineTable, EachRowKindGetsItsCell) {
    setSetting("muffleRetweets", 1);
    holdMixedRows();
    screen->timeline()->setRemoteSyncId(29);
    screen->tableView()->reloadData();
    auto tweet = std::dynamic_pointer_cast<QMBRStatusAltCell>(cellAt(0));
    ASSERT_TRUE(tweet);
    EXPECT_EQ(tweet->index(), 0);
    EXPECT_FALSE(tweet->marker());
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRStatusAltCell>(cellAt(1))->marker());  // the remote read marker's row
    auto gap = std::dynamic_pointer_cast<QMBRGapCell>(cellAt(3));
    ASSERT_TRUE(gap);
    auto muffled = std::dynamic_pointer_cast<QMBRStatusMuffledCell>(cellAt(5));
    ASSERT_TRUE(muffled);

    // After a reload a gap row gets a new cell with its refresh icon; muffled rows reuse theirs, also
    // when the other cells are rebuilt.
    gap->activityView()->startAnimating();
    gap->reloadIcon()->setHidden(true);
    screen->setResetCells(true);
    screen->tableView()->reloadData();
    auto gapAgain = std::dynamic_pointer_cast<QMBRGapCell>(cellAt(3));
    ASSERT_TRUE(gapAgain);
    EXPECT_NE(gapAgain, gap);
    EXPECT_FALSE(gapAgain->reloadIcon()->isHidden());
    EXPECT_FALSE(gapAgain->activityView()->isAnimating());
    EXPECT_NE(cellAt(0), tweet);
    EXPECT_EQ(cellAt(5), muffled);
    // Gap cells given back are not kept piling up in the reuse pool.
    EXPECT_EQ(screen->tableView()->reusableCellCount(QMBRTimelineViewController::kGapReuseIdentifier), 0u);
}

TEST_F(TimelineTable, TappingAnUnreadTweetOpensItAndMarksItRead) {
    holdMixedRows();
    screen->updateBadge();
    ASSERT_EQ(screen->shownBadgeCount(), 9);  // the gap marker counts as read
    screen->tableView()->userSelectRowAtIndexPath({0, 1});
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].message->statusId(), "29");
    EXPECT_EQ(opened[0].timelineIndex, 1);
    EXPECT_EQ(nav->topViewController()->title(), "detail");
    EXPECT_EQ(screen->timeline()->statusAtIndex(1)->message()->status(), 1);
    EXPECT_EQ(screen->shownBadgeCount(), 8);
    EXPECT_EQ(screen->tabBarItem().badgeValue, "8");
}

TEST_F(TimelineTable, TapAfterALinkTapOnlyDeselects) {
    holdMixedRows();
    screen->setPreventTweetView(true);
    screen->tableView()->userSelectRowAtIndexPath({0, 1});
    settle();
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(screen->preventTweetView());
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
    EXPECT_EQ(screen->timeline()->statusAtIndex(1)->message()->status(), 0);
}

TEST_F(TimelineTable, ARetweetOpensTheRetweetedTweetAndNamesOwnRetweets) {
    auto mine = message("31", SignedInFixture::kScreenName);
    mine->setRtStatusId("8");
    mine->setRt(message("8", "bob"));
    auto theirs = message("30", "carol");
    theirs->setRtStatusId("9");
    theirs->setRt(message("9", "bob"));
    hold(screen, {mine, theirs});
    const auto own = screen->tweetShowRequestForRow(0);
    EXPECT_EQ(own.message->statusId(), "8");
    EXPECT_EQ(own.tweetId, "31");
    EXPECT_EQ(own.rtScreenName, SignedInFixture::kScreenName);
    EXPECT_EQ(own.rtTweetId, "31");
    const auto other = screen->tweetShowRequestForRow(1);
    EXPECT_EQ(other.message->statusId(), "9");
    EXPECT_EQ(other.rtScreenName, "carol");
    EXPECT_EQ(other.rtTweetId, "");
}

TEST_F(TimelineTable, SteppingFromTheDetail) {
    holdMixedRows();
    struct Case {
        const char* name;
        bool next;
        std::string id;
        std::string opens;  // empty: nothing opens
    };
    for (const auto& c : {Case{"next of the last row", true, "21", ""}, Case{"previous of the first", false, "30", ""},
                          Case{"next of an unknown id", true, "99", "30"}, Case{"next", true, "29", "28"},
                          Case{"previous", false, "25", "26"}}) {
        SCOPED_TRACE(c.name);
        opened.clear();
        c.next ? screen->selectNextTweet(c.id) : screen->selectPreviousTweet(c.id);
        settle();
        if (c.opens.empty()) {
            EXPECT_TRUE(opened.empty());
        } else {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].message->statusId(), c.opens);
        }
    }
    // Onto a gap marker: an alert, and nothing opens.
    opened.clear();
    screen->selectNextTweet("28");
    settle();
    EXPECT_TRUE(opened.empty());
    auto alert = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Timeline Navigation");
    EXPECT_EQ(alert->message(), "Cannot navigate to the next message as you have reached a gap in the timeline");
}

TEST_F(TimelineTable, SwipeActionsByRowKind) {
    holdMixedRows();
    auto dm = screen->timeline()->statusAtIndex(2)->message();
    dm->setReplyType(1);
    screen->tableView()->reloadData();
    EXPECT_EQ(actionTitles(0), (std::vector<std::string>{"More", "Retweet", "Reply"}));
    EXPECT_EQ(actionTitles(2), (std::vector<std::string>{"More", "Delete Thread", "Reply"}));
    EXPECT_TRUE(actionTitles(3).empty());  // the gap row
    EXPECT_FALSE(screen->tableView()->beginSwipeEditingRowAtIndexPath({0, 3}));

    // Open a tweet row's actions, then choose one: the actions close and the row's reply opens.
    auto table = screen->tableView();
    ASSERT_TRUE(table->beginSwipeEditingRowAtIndexPath({0, 0}));
    EXPECT_TRUE(screen->preventLinks());
    ASSERT_TRUE(table->performRowAction("Reply"));
    settle();
    EXPECT_FALSE(table->swipedRow());
    EXPECT_FALSE(screen->preventLinks());
    ASSERT_EQ(screen->composed.size(), 1u);
    EXPECT_EQ(screen->composed[0].kind, QMBRStatusAltCellCompose::Kind::Reply);
    EXPECT_EQ(screen->composed[0].message->statusId(), "30");
}

TEST_F(TimelineTable, ReloadWaitsWhileRowActionsAreOpen) {
    holdMixedRows();
    auto table = screen->tableView();
    ASSERT_TRUE(table->beginSwipeEditingRowAtIndexPath({0, 0}));
    screen->timeline()->statusAtIndex(0)->message()->setText("rewritten");
    screen->reloadTable();
    clock.advance(1.2);
    EXPECT_TRUE(table->swipedRow());  // not closed by a reload
    table->endSwipeEditing();
    clock.advance(0.5);
    auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(cellAt(0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->status()->message()->text(), "rewritten");
}

TEST_F(TimelineTable, AddingAGapMarkerByHand) {
    std::vector<std::shared_ptr<QMBRMessage>> rows;
    for (int id = 300; id >= 210; id -= 10) rows.push_back(message(std::to_string(id)));
    rows.push_back(message("209"));
    hold(screen, rows);
    screen->addTimelineGap(screen->timeline()->statusAtIndex(2)->message());
    ASSERT_EQ(screen->timeline()->count(), 12);
    const auto gap = screen->timeline()->statusAtIndex(3)->message();
    EXPECT_TRUE(QMBRTimelineViewController::isGapMessage(*gap));
    EXPECT_EQ(gap->statusId(), "279");
    EXPECT_EQ(gap->location(), "270");  // the older neighbour
    EXPECT_EQ(gap->source(), "279");
    EXPECT_EQ(gap->text(), QMBRTimeline::kGapText);
    EXPECT_EQ(gap->status(), 1);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 12);

    // On the last row, on a row no longer held, or where the marker's id is taken, nothing changes.
    screen->addTimelineGap(screen->timeline()->statusAtIndex(11)->message());
    screen->addTimelineGap(message("99"));
    screen->addTimelineGap(screen->timeline()->statusAtIndex(10)->message());  // 210 above 209
    EXPECT_EQ(screen->timeline()->count(), 12);
}

}  // namespace

namespace {

using namespace corvana::testing;

// Coming back to the screen reloads the table when something asked for it: an owed reload, or a theme
// change made meanwhile, which also builds every cell anew.
TEST_F(TimelineTable, LaterAppearancesReloadOnlyWhenOwed) {
    hold(screen, messages(30, 21));
    screen->setShouldRestorePosition(false);  // no saved position left to restore
    auto pushAndPop = [&] {
        nav->pushViewController(kit::ViewController::make(), false);
        settle();
        screen->timeline()->insertStatusToSortedTimeline(QMBRStatus::initWithMessage(message("40")));
        nav->popViewControllerAnimated(false);
        settle();
    };
    screen->setWantReload(true);
    pushAndPop();
    EXPECT_EQ(idAt(screen, 0), "40");
    EXPECT_EQ(std::dynamic_pointer_cast<QMBRStatusAltCell>(cellAt(0))->status()->message()->statusId(), "40");

    std::set<kit::TableViewCell*> before;
    for (const auto& c : screen->tableView()->visibleCells()) before.insert(c.get());
    setSetting("uiThemeUse", 8);
    QMBRColors::instance().setupColors();
    nav->pushViewController(kit::ViewController::make(), false);
    settle();
    nav->popViewControllerAnimated(false);
    settle();
    for (const auto& c : screen->tableView()->visibleCells()) EXPECT_FALSE(before.contains(c.get()));  // all new
    EXPECT_FALSE(screen->resetCells()) << "the rebuild is done; later reloads reuse cells";
}

// A theme change while the screen shows (the app's theme notice: a reset and a reload) makes every
// visible cell anew once and lets the old ones go, with the observers each cell registers; the
// reloads after it reuse the new cells instead of making more.
TEST_F(TimelineTable, AThemeChangeRebuildsTheCellsOnceThenReusesThem) {
    hold(screen, messages(30, 21));
    auto table = screen->tableView();
    auto visible = [&] {
        std::set<std::shared_ptr<kit::TableViewCell>> cells;
        for (const auto& c : table->visibleCells()) cells.insert(c);
        return cells;
    };
    auto& center = kit::NotificationCenter::defaultCenter();
    const size_t observers = center.observerCount();
    std::vector<std::weak_ptr<kit::TableViewCell>> old;  // weak: they keep their addresses while watched
    for (const auto& c : visible()) old.push_back(c);
    ASSERT_FALSE(old.empty());

    screen->setResetCells(true);
    screen->reloadTable();
    const auto rebuilt = visible();
    ASSERT_EQ(rebuilt.size(), old.size());
    for (const auto& c : old) EXPECT_TRUE(c.expired()) << "a cell of the old look is still kept";
    EXPECT_EQ(table->reusableCellCount(QMBRStatusAltCell::kReuseIdentifier), 0u);

    screen->reloadTable();
    screen->reloadTable();
    EXPECT_EQ(visible(), rebuilt) << "cells made by the switch are reused";
    EXPECT_EQ(center.observerCount(), observers) << "the cells' observers are replaced, not added to";

    // A row more may show after an insert; that one needs a cell of its own, the rest are reused.
    screen->timeline()->insertStatusToSortedTimeline(QMBRStatus::initWithMessage(message("40")));
    screen->reloadTable();
    const auto after = visible();
    size_t reused = 0;
    for (const auto& c : after) reused += rebuilt.contains(c) ? 1 : 0;
    EXPECT_EQ(reused, std::min(after.size(), rebuilt.size()));
}

// The detail the app opens from a row steps through the list's rows: the list opens the
// neighbour's detail in its place, marks it read and stops at a gap or the ends.
class TimelineDetailStepping : public TimelineScreenTest {
protected:
    void SetUp() override {
        routeHome("[]");
        signedIn.server.route("GET", "/1.1/statuses/show.json", Reply::json("{}", 404), true);
        saved = QMBRTweetShowViewController::routes();
        CorvanaScreenFactory::reset();
        corvanaInstallScreenMakers();
        screen = HomeLikeScreen::make("");
        show(screen);
        loaded(screen);
        // Newest first: 30 .. 27, then a gap marker, then 25.
        auto rows = messages(30, 25);
        rows[4] = message("26", QMBRTimeline::kGapName, QMBRTimeline::kGapText);
        rows[4]->setLocation("20");
        rows[4]->setSource("26");
        rows[4]->setStatus(1);
        hold(screen, rows);
    }
    void TearDown() override {
        waitFor([] {
            auto& pool = QMBRHttpClientPool::sharedInstance();
            for (QMBRHttpClientType t = 0; t < QMBRHttpClientPool::kTypeCount; ++t)
                if (pool.activeClientCountWithType(t) > 0) return false;
            return true;
        });
        QMBRTweetShowViewController::setRoutes(saved);
        CorvanaScreenFactory::reset();
    }
    std::shared_ptr<QMBRTweetShowViewController> detail() {
        return std::dynamic_pointer_cast<QMBRTweetShowViewController>(nav->topViewController());
    }
    bool key(const char* input) {
        const bool handled = kit::Application::sharedApplication().sendKeyCommand(input, kit::KeyModifierCommand);
        settle();
        return handled;
    }
    std::string alertMessage() {
        auto alert = kit::testing::presentedAlert(*window);
        if (!alert) return "<no alert>";
        const std::string text = alert->message();
        kit::testing::chooseAlertAction(*window, "OK");
        settle();
        return text;
    }

    QMBRTweetShowRoutes saved;
    std::shared_ptr<HomeLikeScreen> screen;
};

TEST_F(TimelineDetailStepping, KeysAndTheBarControlOpenTheNeighbouringRowsInPlace) {
    screen->tableView()->userSelectRowAtIndexPath({0, 0});
    settle();
    ASSERT_TRUE(detail());
    EXPECT_EQ(detail()->message()->statusId(), "30");

    ASSERT_TRUE(key(kit::kKeyInputUpArrow));
    EXPECT_EQ(alertMessage(), "You are already at the first message");
    EXPECT_EQ(detail()->message()->statusId(), "30");

    auto status29 = screen->timeline()->statusAtIndex(1)->message();
    ASSERT_EQ(status29->status(), 0);
    ASSERT_TRUE(key(kit::kKeyInputDownArrow));
    ASSERT_TRUE(detail());
    EXPECT_EQ(detail()->message()->statusId(), "29");
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(status29->status(), 1) << "the row stepped to is read";

    // The bar's control does the same.
    auto segments = detail()->segmentedControl();
    ASSERT_TRUE(segments);
    ASSERT_TRUE(kit::testing::tap(*segments, kit::Point{70, 15}));
    settle();
    EXPECT_EQ(detail()->message()->statusId(), "28");
    ASSERT_TRUE(key(kit::kKeyInputDownArrow));
    EXPECT_EQ(detail()->message()->statusId(), "27");

    // Next is the gap marker: the list says so, and shows itself.
    ASSERT_TRUE(key(kit::kKeyInputDownArrow));
    EXPECT_EQ(alertMessage(), "Cannot navigate to the next message as you have reached a gap in the timeline");
    EXPECT_EQ(nav->topViewController(), screen);

    // From the last row, next stays with the alert.
    screen->tableView()->userSelectRowAtIndexPath({0, 5});
    settle();
    ASSERT_TRUE(detail());
    EXPECT_EQ(detail()->message()->statusId(), "25");
    ASSERT_TRUE(key(kit::kKeyInputDownArrow));
    EXPECT_EQ(alertMessage(), "You are already at the last message");
    EXPECT_EQ(detail()->message()->statusId(), "25");
}

}  // namespace
