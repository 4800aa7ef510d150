// Reading a timeline screen: rows become read after staying in full view, drags hold the stream back,
// a long pull refreshes, leaving can mark everything read, and the saved reading position comes back.
#include <gtest/gtest.h>

#include "kit/foundation/NotificationCenter.h"
#include "kit/media/SystemSound.h"
#include "kit/testing/ViewDriver.h"
#include "model/QMBRPosition.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace {

using namespace corvana::testing;

// The tests put rows into a home screen's timeline, show the screen and then act on it by dragging
// its table, pushing another screen over it or calling its methods. Time passes when a test
// advances the shared clock, so ticks and repeated checks can be counted exactly. Results are read
// back from the timeline's unread state, the badge, the table's offset and the stored position.
// Settings that shape how the screen starts are written before shownWith; a few are changed later
// to show that they take effect at once.
class TimelineReading : public TimelineScreenTest {
protected:
    // Rows go in, and the position is stored, before the screen is shown, so both are there when
    // it first appears. The position is filed under the screen's own key, which is why the screen
    // must be made first.
    std::shared_ptr<HomeLikeScreen> shownWith(const std::vector<std::shared_ptr<QMBRMessage>>& rows,
                                              const std::string& savedPosition = {}) {
        // The appearance's load gets an empty page, so the timeline holds exactly the rows passed
        // in and the counts in the tests stay exact.
        routeHome("[]");
        auto s = HomeLikeScreen::make("");
        for (const auto& m : rows) s->timeline()->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
        if (!savedPosition.empty()) QMBRPosition::instance().setPositionForTimeline(s->positionKey(), savedPosition);
        show(s);
        loaded(s);
        return s;
    }
    // 0 is unread, 1 is read.
    static int status(const std::shared_ptr<QMBRTimelineViewController>& s, int32_t row) {
        return s->timeline()->statusAtIndex(row)->message()->status();
    }
};

TEST_F(TimelineReading, ARowIsReadAfterSevenTicksInFullView) {
    setSetting("trackerType", 1);  // the timer's ticks only
    auto s = shownWith(messages(30, 1));
    ASSERT_TRUE(s->enable_read());
    auto table = s->tableView();
    const int64_t lastVisible = table->indexPathsForVisibleRows().back().row;
    // Row rectangles are in content coordinates, so comparing with the bounds height works only
    // here, while the table is still at offset 0. A row hanging out by up to 3 pt still counts as
    // in full view.
    const bool lastCut = table->rectForRowAtIndexPath({0, lastVisible}).maxY() > table->bounds().height() + 3;

    s->startReadTrackTimer();
    // One tick short of the seven needed, so the top row must still be unread.
    for (int tick = 1; tick <= 6; ++tick) clock.advance(QMBRTimelineViewController::kReadTrackTick);
    EXPECT_EQ(status(s, 0), 0);
    clock.advance(QMBRTimelineViewController::kReadTrackTick);
    EXPECT_EQ(status(s, 0), 1);
    // The badge loses one for each row in full view. With 10 rows on screen and the last one cut,
    // 9 become read and the badge shows 30 - 10 + 1 = 21.
    EXPECT_EQ(s->shownBadgeCount(), 30 - int32_t(table->indexPathsForVisibleRows().size()) + (lastCut ? 1 : 0));
    EXPECT_TRUE(s->timeline()->updated());
    if (lastCut) {
        EXPECT_EQ(status(s, int32_t(lastVisible)), 0);  // its bottom is out of view
    }

    // A row whose top is cut by 4 pt at one tick starts again from there.
    const int32_t row = int32_t(lastVisible) + 2;
    // This row lies below the first screenful, so it is unread and has gathered no ticks yet.
    const double top = table->rectForRowAtIndexPath({0, row}).minY();
    table->setContentOffset({0, top});
    // These three ticks are lost at the cut one. If they were kept, the fourth of the six later
    // ticks would make seven and the row would be read too early; instead it takes seven new ones.
    for (int tick = 1; tick <= 3; ++tick) clock.advance(QMBRTimelineViewController::kReadTrackTick);
    table->setContentOffset({0, top + 4});
    clock.advance(QMBRTimelineViewController::kReadTrackTick);
    table->setContentOffset({0, top});
    for (int tick = 1; tick <= 6; ++tick) clock.advance(QMBRTimelineViewController::kReadTrackTick);
    EXPECT_EQ(status(s, row), 0);
    clock.advance(QMBRTimelineViewController::kReadTrackTick);
    EXPECT_EQ(status(s, row), 1);
    s->stopReadTrackTimer();
}

TEST_F(TimelineReading, EachDragHoldsTheStreamOnceAndReleasesItOnce) {
    auto s = shownWith(messages(60, 1));
    int suspends = 0, resumes = 0;
    auto& center = kit::NotificationCenter::defaultCenter();
    auto a = center.addObserver(this, "streamSuspend", [&](const kit::Notification&) { ++suspends; });
    auto b = center.addObserver(this, "streamResume", [&](const kit::Notification&) { ++resumes; });
    auto table = s->tableView();
    ASSERT_TRUE(kit::testing::drag(*table, {500, 600}, {500, 200}, 8));
    settle();
    // This drag is not held at its end, so the list may glide on; the glide has to finish before
    // the counts are final.
    clock.advance(1);
    EXPECT_EQ(suspends, 1);
    EXPECT_EQ(resumes, 1);
    EXPECT_TRUE(s->dontScrollToPosition());
    ASSERT_TRUE(kit::testing::drag(*table, {500, 600}, {500, 300}, 4, true));
    settle();
    EXPECT_EQ(suspends, 2);
    EXPECT_EQ(resumes, 2);
}

TEST_F(TimelineReading, OnlyAPullPastTheReleasePointRefreshes) {
    auto s = shownWith(messages(30, 1));
    const size_t before = s->requests.size();  // the appearance's own load
    auto table = s->tableView();
    ASSERT_TRUE(kit::testing::drag(*table, {500, 100}, {500, 300}, 6, true));  // about 200 pt
    settle();
    EXPECT_EQ(s->requests.size(), before);
    ASSERT_TRUE(kit::testing::drag(*table, {500, 100}, {500, 500}, 6, true));  // about 400 pt
    // Checked before the reply is taken in, so the request must come from the release itself and
    // the screen still counts as refreshing.
    ASSERT_EQ(s->requests.size(), before + 1);
    EXPECT_EQ(s->requests.back().page, 0);
    // The rows run from 30 down to 1, so the refresh asks for what is newer than the newest row
    // held.
    EXPECT_EQ(s->requests.back().sinceId, "30");
    EXPECT_TRUE(s->isRefreshing());
    ASSERT_TRUE(loaded(s));
    EXPECT_FALSE(s->isRefreshing());
}

TEST_F(TimelineReading, ALongPullSoundsOnceOnTheWayAndOnceOnReleaseWhenSoundsAreOn) {
    std::vector<std::string> played;
    kit::SystemSound::setPlayer([&](const std::string& path) { played.push_back(std::filesystem::path(path).stem()); });
    // The player writes into a local vector, so it must be removed however the test ends, even by
    // a failed ASSERT. Declared after the vector, this is destroyed before it.
    struct Silence {
        ~Silence() { kit::SystemSound::setPlayer(nullptr); }
    } silence;
    setSetting("soundFeedback", true);
    auto s = shownWith(messages(30, 1));
    auto table = s->tableView();
    ASSERT_TRUE(kit::testing::drag(*table, {500, 100}, {500, 300}, 6, true));  // short of the release point
    settle();
    EXPECT_TRUE(played.empty());
    ASSERT_TRUE(kit::testing::drag(*table, {500, 100}, {500, 500}, 6, true));
    EXPECT_EQ(played, (std::vector<std::string>{"pulldown", "release"}));
    ASSERT_TRUE(loaded(s));

    played.clear();
    // The screen stays up, so the setting has to be looked at during the pull, not just when the
    // screen is made.
    setSetting("soundFeedback", false);
    ASSERT_TRUE(kit::testing::drag(*table, {500, 100}, {500, 500}, 6, true));
    EXPECT_TRUE(played.empty());
    ASSERT_TRUE(loaded(s));
}

TEST_F(TimelineReading, LeavingMarksEverythingReadWhenSoSet) {
    setSetting("markReadHandler", 1);
    auto s = shownWith(messages(30, 1));
    // Without unread rows at the start, the checks after leaving would pass for nothing.
    ASSERT_GT(s->shownBadgeCount(), 0);
    nav->pushViewController(kit::ViewController::make(), false);
    settle();
    EXPECT_TRUE(s->timeline()->unreadStatuses().empty());
    EXPECT_EQ(s->shownBadgeCount(), 0);
    EXPECT_EQ(s->tabBarItem().badgeValue, "");
}

TEST_F(TimelineReading, LeavingLeavesUntrackedTimelinesAlone) {
    setSetting("markReadHandler", 1);
    auto s = shownWith(messages(30, 1));
    // The setting is the same as in the test before; the timeline's own tracker switch alone keeps
    // the 30 rows unread.
    s->timeline()->setReadTracker(false);
    nav->pushViewController(kit::ViewController::make(), false);
    settle();
    EXPECT_EQ(s->timeline()->unreadStatuses().size(), 30u);
}

// The saved position is the row at the top when the screen was left; it comes back at the top. A row
// that is gone gives way to the nearest older row; a row older than all held keeps being looked for, five
// times, then the table stays where it is.
TEST_F(TimelineReading, SavedPositionComesBack) {
    struct Case {
        const char* name;
        std::string saved;
        std::string top;  // empty: the table does not move
        int32_t checks;   // the checks made in a row, after the last
    };
    // Rows are 600, 590 and so on down to 10. 305 falls between two of them and gives way to 300;
    // 550 is row 5, already in view; 5 is older than the last row, so nothing can stand in for it.
    for (const auto& c : {Case{"held", "300", "300", 0}, Case{"gone", "305", "300", 0},
                          Case{"already on screen", "550", "", 1}, Case{"not loaded yet", "5", "", 5}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<QMBRMessage>> rows;
        for (int id = 600; id >= 10; id -= 10) rows.push_back(message(std::to_string(id)));
        auto s = shownWith(rows, c.saved);
        // Two seconds, more than five checks 0.3 s apart need, so a sixth check would show in the
        // count.
        clock.advance(0.2 + 0.3 * 6);
        auto table = s->tableView();
        if (c.top.empty()) {
            EXPECT_EQ(table->contentOffset().y, 0);
        } else {
            const int32_t k = s->timeline()->indexFromStatusId(c.top);
            // The visible top is the offset plus the top inset, so this holds when row k starts
            // exactly there.
            EXPECT_DOUBLE_EQ(table->contentOffset().y + table->contentInset().top,
                             table->rectForRowAtIndexPath({0, k}).minY());
        }
        EXPECT_EQ(s->positionCheckCount(), c.checks);
        window.reset();
    }
}

TEST_F(TimelineReading, LeavingSavesTheRowAtTheTopSkippingAGap) {
    auto rows = messages(30, 1);
    rows[5] = message("25", QMBRTimeline::kGapName, QMBRTimeline::kGapText);
    auto s = shownWith(rows);
    auto table = s->tableView();
    // Row 5, the gap, is left 2 pt above the visible top and so is the topmost row. It is no place
    // to come back to, and the next older row, 24, is saved in its stead.
    table->setContentOffset({0, table->rectForRowAtIndexPath({0, 5}).minY() - table->contentInset().top + 2});
    nav->pushViewController(kit::ViewController::make(), false);
    settle();
    EXPECT_EQ(QMBRPosition::instance().getPositionForTimeline(s->positionKey()), "24");
}

// A read position from another device: the rows up to it become read and it comes to the top; while the
// user drags it waits, checking again every 0.3 s, five times at most.
TEST_F(TimelineReading, RemoteMarkerAppliesOnceTheUserStopsDragging) {
    setSetting("syncType", 1);
    setSetting("scrollToMarker", 1);
    std::vector<std::shared_ptr<QMBRMessage>> rows;
    for (int id = 600; id >= 10; id -= 10) rows.push_back(message(std::to_string(id)));
    auto s = shownWith(rows);
    auto t = s->timeline();
    auto table = s->tableView();
    t->setRemoteSyncId(300);
    // Called directly, with no matching end, so the screen believes a drag is going on for as long
    // as the test needs.
    s->scrollViewWillBeginDragging(*table);
    s->setSyncCheckCount(0);
    s->checkSyncStatus();
    // 2.4 s leaves time for eight checks; the count must stop at five, with the marker still not
    // applied.
    clock.advance(0.3 * 8);
    EXPECT_EQ(s->syncCheckCount(), 5);
    EXPECT_EQ(t->lastSyncId(), 0);
    EXPECT_EQ(t->unreadStatuses().size(), 60u);

    // Stands for the end of the drag here. The next check then marks the rows without the clock
    // moving; the scroll is looked for only after another 0.3 s.
    s->scrollViewDidScrollToTop(*table);
    s->checkSyncStatus();
    EXPECT_EQ(t->lastSyncId(), 300);
    EXPECT_TRUE(t->updatedSyncPosition());
    EXPECT_EQ(t->unreadStatuses().size(), 30u);  // 600 .. 310 stay unread
    clock.advance(0.3);
    settle();
    const int32_t k = t->indexFromStatusId("300");
    EXPECT_DOUBLE_EQ(table->contentOffset().y + table->contentInset().top, table->rectForRowAtIndexPath({0, k}).minY());
    // Holds the marker's row index, (600 - 300) / 10 = 30, not its id.
    EXPECT_EQ(s->removeSyncStatus(), k);
    // The same marker does not apply twice.
    table->setContentOffset({0, 0});
    s->checkSyncStatus();
    clock.advance(1);
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(TimelineReading, ANewFilterRemovesMatchingRowsWhereFiltersApply) {
    auto rows = messages(30, 21);
    // The filter word is lower case: the three texts show that it matches in another case, inside
    // a longer word and as a word of its own.
    rows[0]->setText("Apples are nice");
    rows[1]->setText("pineapple pie");
    rows[2]->setText("an apple");
    auto s = shownWith(rows);
    QMBRFilter filter;
    filter.setStatusText("apple");
    s->removeTweetsMatchingFilter(filter);
    EXPECT_EQ(s->timeline()->count(), 10);  // filters off for the home timeline
    setSetting("filterHome", 1);
    s->removeTweetsMatchingFilter(filter);
    EXPECT_EQ(s->timeline()->count(), 7);
    EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), 7);
    // Rows 30, 29 and 28 matched, so 27 moves up to the top and 10 - 3 = 7 rows are left, in the
    // table as well as in the timeline.
    EXPECT_EQ(idAt(s, 0), "27");
}

}  // namespace

namespace {

using namespace corvana::testing;

TEST_F(TimelineReading, MarkAndScrollSheetOffersWhatApplies) {
    setSetting("syncType", 1);
    std::vector<std::shared_ptr<QMBRMessage>> rows;
    for (int id = 600; id >= 10; id -= 10) rows.push_back(message(std::to_string(id), "ann", {}));
    // Rows 0 to 39 are ids 600 to 210; ids 200 to 10 stay unread.
    for (size_t i = 0; i < 40; ++i) rows[i]->setStatus(1);  // the 20 oldest are unread
    auto s = shownWith(rows);
    s->timeline()->setRemoteSyncId(300);
    s->askMarkAsRead();
    settle();
    auto sheet = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (const auto& a : sheet->actions()) titles.push_back(a.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Mark as Read", "Scroll to Top", "First Unread", "Scroll to Marker", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "First Unread"));
    settle();
    auto table = s->tableView();
    // The first unread row is counted from the oldest end: row 59, id 10, not row 40. As the last
    // row it cannot reach the top, so the table stops at its largest offset.
    const int32_t oldestUnread = s->timeline()->firstUnread();
    ASSERT_EQ(oldestUnread, 59);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->maximumContentOffset().y);  // as far as it goes

    s->askMarkAsRead();
    settle();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Mark as Read"));
    settle();
    EXPECT_TRUE(s->timeline()->unreadStatuses().empty());
    EXPECT_EQ(s->shownBadgeCount(), 0);
    s->askMarkAsRead();
    settle();
    titles.clear();
    for (const auto& a : kit::testing::presentedAlert(*window)->actions()) titles.push_back(a.title);
    // With nothing unread, First Unread drops out, while Mark as Read is still offered.
    EXPECT_EQ(titles, (std::vector<std::string>{"Mark as Read", "Scroll to Top", "Scroll to Marker", "Cancel"}));
}

}  // namespace
