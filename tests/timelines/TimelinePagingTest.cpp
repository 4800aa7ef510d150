// The timeline screen against a fake Twitter: first load, refresh with the reading row held in place,
// load more, filling a gap, failed pages, and an archive file that is not one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>

#include "cells/QMBRGapCell.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "model/QMBRCache.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace {

using namespace corvana::testing;

class TimelinePaging : public TimelineScreenTest {
protected:
    // A list of tweets 140..101 shown, read from its sixth row, which stands 12 points below the top.
    std::shared_ptr<HomeLikeScreen> readingTheSixthOfForty() {
        routeHome("[]");
        auto s = HomeLikeScreen::make("");
        show(s);
        // Its first page (empty) in before the rows: no client is left in flight at the end.
        EXPECT_TRUE(loaded(s));
        hold(s, messages(140, 101));
        auto table = s->tableView();
        table->setContentOffset({0, table->rectForRowAtIndexPath({0, 5}).minY() - 12});
        s->setLastTopStatusId(std::string("140"));
        return s;
    }
};

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int32_t gapIndex(const std::shared_ptr<QMBRTimelineViewController>& s) {
    for (int32_t i = 0; i < s->timeline()->count(); ++i) {
        if (QMBRTimelineViewController::isGapMessage(*s->timeline()->statusAtIndex(i)->message())) return i;
    }
    return -1;
}

TEST_F(TimelinePaging, FirstAppearanceLoadsTheNewestPageUnderASpinnerAndOffersLoadMore) {
    // The page is held back until the spinner has been seen: a quick answer would take it away first.
    auto feed = std::make_shared<ChunkFeed>();
    signedIn.server.route("GET", "/1.1/statuses/home_timeline.json", Reply::streamed({}, feed), true);
    auto s = HomeLikeScreen::make();
    show(s);
    ASSERT_EQ(s->requests.size(), 1u);
    EXPECT_EQ(s->requests[0].page, 0);
    EXPECT_EQ(s->requests[0].sinceId, "");  // fewer than 20 rows: the newest page, not "newer than"
    ASSERT_TRUE(s->nowloadingView());
    EXPECT_TRUE(s->nowloadingView()->isAnimating());
    EXPECT_EQ(s->nowloadingView()->superview(), s->tableView());
    feed->send(pageJson(140, 101));
    feed->finish();

    ASSERT_TRUE(loaded(s));
    EXPECT_FALSE(s->nowloadingView());
    EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), 40);
    EXPECT_EQ(idAt(s, 0), "140");
    EXPECT_EQ(s->tableView()->contentOffset().y, 0);
    ASSERT_TRUE(s->moreButton());
    EXPECT_EQ(s->tableView()->tableFooterView(), s->moreButton());
    EXPECT_EQ(s->moreButton()->accessibilityLabel(), "Load more Tweets");
    // The button is its picture: without one it cannot be seen.
    EXPECT_TRUE(s->moreButton()->backgroundImageForState(kit::ControlState::Normal));
    EXPECT_TRUE(s->moreButton()->backgroundImageForState(kit::ControlState::Highlighted));
    EXPECT_FALSE(s->footerActivityIndicatorView()->isAnimating());
    EXPECT_EQ(s->lastTopStatusId(), "140");
}

TEST_F(TimelinePaging, FooterFollowsTheRowCount) {
    struct Case {
        int rows;
        bool autoPaging;
        const char* footer;  // "none", "button", "plain"
    };
    for (const Case c : {Case{0, false, "none"}, Case{19, false, "none"}, Case{20, false, "button"},
                         Case{20, true, "plain"}}) {
        SCOPED_TRACE(c.rows);
        setSetting("showMoreTweetMode", c.autoPaging);
        auto s = HomeLikeScreen::make();
        s->tableView();
        if (c.rows > 0) hold(s, messages(1000, 1000 - c.rows + 1));
        auto footer = s->tableView()->tableFooterView();
        if (std::string(c.footer) == "none") {
            EXPECT_FALSE(footer);
        } else if (std::string(c.footer) == "button") {
            EXPECT_EQ(footer, s->moreButton());
        } else {
            ASSERT_TRUE(footer);
            EXPECT_NE(footer, s->moreButton());
            EXPECT_EQ(footer->frame().height(), 55);
            EXPECT_EQ(s->footerActivityIndicatorView()->superview(), footer);
        }
    }
}

// The row at the top edge of the screen (cut off by 7 pt) stays exactly where it was, whatever the
// heights of the rows that arrive above it: plain pages, and a full page that leaves a 44 pt gap row.
TEST_F(TimelinePaging, RefreshKeepsTheReadingRowAtTheSameScreenPosition) {
    struct Case {
        const char* name;
        int64_t newest, oldest;
        int32_t added;  // rows that end up above the reading row
    };
    for (const Case c : {Case{"three new", 143, 141, 3}, Case{"a full page and its gap", 300, 201, 101}}) {
        SCOPED_TRACE(c.name);
        routeHome(pageJson(140, 101));
        auto s = HomeLikeScreen::make(std::string(c.name) + ".plist");
        show(s);
        ASSERT_TRUE(loaded(s));
        auto table = s->tableView();
        const double y = table->rectForRowAtIndexPath({0, 10}).minY() + 7;
        table->setContentOffset({0, y});
        const std::string reading = idAt(s, 10);

        routeHome(pageJson(c.newest, c.oldest));
        refresh(s);
        EXPECT_EQ(s->requests.back().sinceId, "140");
        const int32_t k = s->timeline()->indexFromStatusId(reading);
        ASSERT_EQ(k, 10 + c.added);
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, k}).minY() - table->contentOffset().y, -7.0);
        // The new rows are above the visible area.
        EXPECT_GE(table->indexPathsForVisibleRows().front().row, c.added);
        EXPECT_EQ(s->pendingHeightCount(), 0u);  // the new rows were measured, and nothing moved meanwhile
        if (c.added > 100) {
            EXPECT_EQ(gapIndex(s), 100);
        }
        window.reset();
    }
}

// After the user's own post the list asks for its newer rows. Read to its top, it shows them there, on
// screen or, covered meanwhile, when it shows again; read further down, the reading row holds its place.
TEST_F(TimelinePaging, AfterTheUsersOwnPostNewRowsShowAtTheTopOfAListReadToItsTop) {
    for (bool covered : {false, true}) {
        SCOPED_TRACE(covered ? "covered while the page comes" : "on screen");
        routeHome(pageJson(140, 101));
        auto s = HomeLikeScreen::make(std::string(covered ? "covered" : "shown") + ".plist");
        show(s);
        ASSERT_TRUE(loaded(s));
        auto table = s->tableView();
        ASSERT_EQ(table->contentOffset().y, -table->contentInset().top);
        s->showNextNewRowsAtTop();
        if (covered) {
            nav->pushViewController(std::make_shared<kit::ViewController>(), false);
            settle();
        }
        routeHome(pageJson(143, 141));
        ASSERT_NO_FATAL_FAILURE(refresh(s));
        if (covered) {
            nav->popViewControllerAnimated(false);
            settle();
        }
        EXPECT_EQ(idAt(s, 0), "143");
        EXPECT_EQ(table->contentOffset().y, -table->contentInset().top);
        EXPECT_EQ(table->indexPathsForVisibleRows().front().row, 0);

        // The next page, not after a post, arrives above the reading row as usual.
        routeHome(pageJson(145, 144));
        ASSERT_NO_FATAL_FAILURE(refresh(s));
        EXPECT_EQ(table->indexPathsForVisibleRows().front().row, 2);
        window.reset();
    }

    routeHome(pageJson(140, 101));
    auto s = HomeLikeScreen::make("reading.plist");
    show(s);
    ASSERT_TRUE(loaded(s));
    auto table = s->tableView();
    table->setContentOffset({0, table->rectForRowAtIndexPath({0, 10}).minY() + 7});
    const std::string reading = idAt(s, 10);
    s->showNextNewRowsAtTop();
    routeHome(pageJson(143, 141));
    ASSERT_NO_FATAL_FAILURE(refresh(s));
    const int32_t k = s->timeline()->indexFromStatusId(reading);
    ASSERT_EQ(k, 13);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, k}).minY() - table->contentOffset().y, -7.0);
}

// The rows on screen keep their cells through an insert above them; the new rows' heights are estimated
// first and measured on later turns, and the reading row holds its place through both.
TEST_F(TimelinePaging, InsertAboveKeepsCellsAndHoldsThroughLateMeasuring) {
    auto s = readingTheSixthOfForty();
    auto table = s->tableView();
    // The cells on screen, as a set (their order in the list is the table's own business).
    auto cellsOnScreen = [&] {
        std::set<const kit::TableViewCell*> out;
        for (const auto& c : table->visibleCells()) out.insert(c.get());
        return out;
    };
    const auto cellsBefore = cellsOnScreen();
    const std::string reading = idAt(s, 5);

    QMBRTimelineDelegate::Rows inserted;
    for (int64_t id = 190; id > 140; --id) {
        const std::string text = id % 2 ? std::string(300, 'w') : "short";
        inserted.push_back(QMBRStatus::initWithMessage(message(std::to_string(id), "ann", text)));
        s->timeline()->insertStatusToSortedTimeline(inserted.back());
    }
    s->timelineClientSucceededInsertedStatuses(*s->timeline(), nullptr, inserted);
    const int32_t k = s->timeline()->indexFromStatusId(reading);
    ASSERT_EQ(k, 55);
    EXPECT_GT(s->pendingHeightCount(), 0u);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, k}).minY() - table->contentOffset().y, 12.0);
    EXPECT_TRUE(cellsOnScreen() == cellsBefore);
    EXPECT_EQ(std::dynamic_pointer_cast<QMBRStatusAltCell>(table->cellForRowAtIndexPath({0, k}))->index(), k);

    settle();
    EXPECT_EQ(s->pendingHeightCount(), 0u);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, k}).minY() - table->contentOffset().y, 12.0);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 0}).height(), s->cellHeightForIndex(0));
    const auto after = cellsOnScreen();
    EXPECT_TRUE(std::includes(after.begin(), after.end(), cellsBefore.begin(), cellsBefore.end()));
}

// A row placed with an estimated height keeps that height until it is measured itself, however the
// rows measured meanwhile move the mean: the table keeps the heights of rows a change does not name,
// so the table and the screen must agree on every row through inserts, deletes and partial measuring,
// and the reading row holds its place through all of them.
TEST_F(TimelinePaging, EstimatedRowsKeepTheirEstimateUntilMeasured) {
    auto s = readingTheSixthOfForty();
    auto table = s->tableView();
    settle();
    const std::string reading = idAt(s, 5);
    auto insert = [&](int64_t newest, int64_t oldest) {
        QMBRTimelineDelegate::Rows rows;
        for (int64_t id = newest; id > oldest; --id) {
            const std::string text = id % 3 ? std::string(400, 'w') : "short";
            rows.push_back(QMBRStatus::initWithMessage(message(std::to_string(id), "ann", text)));
            s->timeline()->insertStatusToSortedTimeline(rows.back());
        }
        s->timelineClientSucceededInsertedStatuses(*s->timeline(), nullptr, rows);
    };
    auto agreeAndHold = [&](const char* step) {
        SCOPED_TRACE(step);
        for (int32_t i = 0; i < s->timeline()->count(); ++i) {
            ASSERT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, i}).height(),
                             s->tableViewHeightForRowAtIndexPath(*table, {0, i}).value_or(-1))
                << "row " << i;
        }
        const int32_t k = s->timeline()->indexFromStatusId(reading);
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, k}).minY() - table->contentOffset().y, 12.0);
    };

    insert(190, 140);
    const double placed = table->rectForRowAtIndexPath({0, 30}).height();
    agreeAndHold("fifty rows in, estimated");
    s->measurePendingHeights(10);  // the ten newest, most of them long: the mean moves
    EXPECT_GT(s->pendingHeightCount(), 0u);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 30}).height(), placed);
    agreeAndHold("ten measured");
    s->removeStatus("160");
    agreeAndHold("one deleted above");
    insert(220, 190);
    agreeAndHold("thirty more in");
    settle();
    EXPECT_EQ(s->pendingHeightCount(), 0u);
    agreeAndHold("all measured");
}

// Rows streamed in above the reading row, or deleted there, leave the rows on screen where they were,
// so none of them is painted again: not when the rows change, nor when the footer is set again, nor
// when their heights are measured later.
TEST_F(TimelinePaging, InsertAboveRepaintsNoneOfTheRowsOnScreen) {
    auto s = readingTheSixthOfForty();
    auto table = s->tableView();
    settle();
    // Where the list shows rows, in the window.
    const kit::Rect shown = table->convertRectToView(table->bounds(), nullptr).intersection(window->bounds());
    ASSERT_FALSE(shown.isEmpty());
    std::vector<kit::Rect> painted;
    kit::View::setInvalidationHandler([&](kit::Window&, kit::Rect r) {
        if (r.intersects(shown)) painted.push_back(r.intersection(shown));
    });
    for (int round = 0; round < 3; ++round) {
        QMBRTimelineDelegate::Rows inserted;
        for (int64_t id = 160 + 20 * round; id > 140 + 20 * round; --id) {
            const std::string text = id % 2 ? std::string(300, 'w') : "short";
            inserted.push_back(QMBRStatus::initWithMessage(message(std::to_string(id), "ann", text)));
            s->timeline()->insertStatusToSortedTimeline(inserted.back());
        }
        s->timelineClientSucceededInsertedStatuses(*s->timeline(), nullptr, inserted);
        settle();
    }
    // A row deleted above the screen, as the stream deletes one.
    s->removeStatus("150");
    settle();
    kit::View::setInvalidationHandler(nullptr);
    EXPECT_EQ(s->pendingHeightCount(), 0u);
    const int32_t k = s->timeline()->indexFromStatusId("135");
    ASSERT_EQ(k, 64);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, k}).minY() - table->contentOffset().y, 12.0);
    EXPECT_TRUE(painted.empty()) << painted.size() << " areas, the first " << painted.front().origin.y << " "
                                 << painted.front().size.height;

    // A real change on screen still is painted: the offset moved by code.
    kit::View::setInvalidationHandler([&](kit::Window&, kit::Rect r) {
        if (r.intersects(shown)) painted.push_back(r.intersection(shown));
    });
    table->setContentOffset({0, table->contentOffset().y + 40});
    kit::View::setInvalidationHandler(nullptr);
    EXPECT_FALSE(painted.empty());
}

// A list under another screen takes in no streamed rows and no deletes while it is covered; when it
// shows again it holds every row, and the row being read stands where it stood.
TEST_F(TimelinePaging, AListOffScreenCatchesUpWhenItShowsAgain) {
    auto s = readingTheSixthOfForty();
    auto table = s->tableView();
    s->timeline()->mergeStreamed(messages(141, 141));  // a first delivery on screen
    settle();
    ASSERT_EQ(table->numberOfRowsInSection(0), 41);
    const std::string reading = idAt(s, 6);
    const double top = table->rectForRowAtIndexPath({0, 6}).minY() - table->contentOffset().y;
    nav->pushViewController(std::make_shared<kit::ViewController>(), false);
    settle();
    ASSERT_FALSE(s->view()->window());

    s->timeline()->mergeStreamed(messages(161, 142));
    settle();
    s->removeStatus("139");  // above the reading row
    settle();
    EXPECT_EQ(table->numberOfRowsInSection(0), 41) << "the covered list waits";
    EXPECT_EQ(s->pendingHeightCount(), 0u) << "nothing measured for it";

    nav->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(s->view()->window());
    EXPECT_EQ(table->numberOfRowsInSection(0), 60);
    const int32_t k = s->timeline()->indexFromStatusId(reading);
    ASSERT_EQ(k, 25);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, k}).minY() - table->contentOffset().y, top);
    EXPECT_EQ(idAt(s, 0), "161");
}

// A reader held in place while rows stream in above goes down the list until the cap trims it: the
// trim takes the rows below the screen and none of the rows on it, which stay where they were.
TEST_F(TimelinePaging, TrimmingToTheCapLeavesEveryRowOnScreenInPlace) {
    routeHome("[]");
    auto s = HomeLikeScreen::make("trim-home.plist");
    show(s);
    EXPECT_TRUE(loaded(s));
    hold(s, messages(4200, 3001));  // the home cap's 1200 rows
    auto table = s->tableView();
    table->setContentOffset({0, table->rectForRowAtIndexPath({0, 1185}).minY() - 12});
    s->setLastTopStatusId(std::string("4200"));
    settle();
    std::vector<std::pair<std::string, double>> onScreen;  // id, top on screen
    for (const auto& p : table->indexPathsForVisibleRows()) {
        onScreen.emplace_back(idAt(s, p.row), table->rectForRowAtIndexPath(p).minY() - table->contentOffset().y);
    }
    ASSERT_GT(onScreen.size(), 3u);
    const int32_t lowest = s->timeline()->indexFromStatusId(onScreen.back().first);
    ASSERT_LT(lowest, 1199) << "rows below the screen for the trim to take";

    s->timeline()->mergeStreamed(messages(4220, 4201));
    settle();
    for (const auto& [id, top] : onScreen) {
        SCOPED_TRACE(id);
        const int32_t k = s->timeline()->indexFromStatusId(id);
        ASSERT_GE(k, 0) << "a row on screen was trimmed";
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, k}).minY() - table->contentOffset().y, top);
    }
    EXPECT_EQ(s->timeline()->count(), lowest + 20 + 1) << "the rows below the screen go";
}

TEST_F(TimelinePaging, LoadMoreAppendsOlderRowsWithoutMovingTheVisibleOnes) {
    routeHome(pageJson(140, 101));
    auto s = HomeLikeScreen::make();
    show(s);
    ASSERT_TRUE(loaded(s));
    auto table = s->tableView();
    table->setContentOffset({0, 333});
    const auto visible = table->indexPathsForVisibleRows();

    routeHome(pageJson(100, 81));
    s->moreTweet();
    ASSERT_TRUE(loaded(s));
    ASSERT_EQ(s->requests.size(), 2u);
    EXPECT_EQ(s->requests[1].page, 3);  // 40 rows: page 40 / 20 + 1
    EXPECT_EQ(s->requests[1].sinceId, "101");
    const auto sent = signedIn.server.requests().back().target;
    EXPECT_NE(sent.find("max_id=101"), std::string::npos) << sent;
    EXPECT_EQ(table->numberOfRowsInSection(0), 60);
    EXPECT_EQ(idAt(s, 59), "81");
    EXPECT_EQ(table->contentOffset().y, 333);
    EXPECT_EQ(table->indexPathsForVisibleRows(), visible);
}

// Automatic paging at the end of what the service holds: an older page that brings nothing older is
// asked for once while the bottom stays in view, however often the list moves there (rows streamed in
// above, rows deleted at the bottom); leaving the bottom and coming back asks again, and a page that brought rows
// lets the next one go at once.
TEST_F(TimelinePaging, AutomaticPagingAsksForAnEmptyEndOnceWhileTheBottomStaysInView) {
    setSetting("showMoreTweetMode", true);
    routeHome(pageJson(140, 101));
    auto s = HomeLikeScreen::make();
    show(s);
    ASSERT_TRUE(loaded(s));
    auto table = s->tableView();
    auto toBottom = [&](double from) { table->setContentOffset({0, table->contentSize().height - table->frame().height() + from}); };
    auto olderRequests = [&] { return s->requests.size() - 1; };  // all but the first page

    routeHome(pageJson(100, 81));  // one older page, then nothing older
    toBottom(1);
    ASSERT_TRUE(loaded(s));
    ASSERT_EQ(olderRequests(), 1u);
    EXPECT_EQ(idAt(s, 59), "81");

    routeHome("[]");
    toBottom(1);
    // The bottom row is deleted (from the stream) while the page is out: still nothing older came.
    ASSERT_TRUE(s->timeline()->isClientActive());
    s->timeline()->removeAtIndex(s->timeline()->count() - 1);
    table->reloadData();
    ASSERT_TRUE(loaded(s));
    EXPECT_EQ(olderRequests(), 2u);  // a page that brought rows does not hold the next one back
    for (int move = 0; move < 5; ++move) {
        toBottom(1 + move % 2);
        settle();
    }
    EXPECT_EQ(olderRequests(), 2u);

    table->setContentOffset({0, 0});
    toBottom(1);
    ASSERT_TRUE(loaded(s));
    EXPECT_EQ(olderRequests(), 3u);
}

// A wheel or a drag that reaches the end stops with the last pixel of the list exactly on the lower
// edge (the offset is clamped there, nothing is pulled past it): that is the bottom, and the older
// page comes.
TEST_F(TimelinePaging, ReachingTheBottomWithoutPullingPastItLoadsTheOlderPage) {
    setSetting("showMoreTweetMode", true);
    routeHome(pageJson(140, 101));
    auto s = HomeLikeScreen::make();
    show(s);
    ASSERT_TRUE(loaded(s));
    auto table = s->tableView();
    ASSERT_TRUE(table->tableFooterView());

    routeHome(pageJson(100, 81));
    // A wheel turned well past the end is clamped to it, as the window does.
    table->setContentOffset(table->clampedOffset({0, table->contentOffset().y + 1e6}));
    ASSERT_EQ(table->contentOffset().y, table->contentSize().height - table->frame().height());
    ASSERT_TRUE(loaded(s));
    ASSERT_EQ(s->requests.size(), 2u);
    EXPECT_EQ(s->requests[1].page, 3);
    EXPECT_EQ(table->numberOfRowsInSection(0), 60);
    EXPECT_EQ(idAt(s, 59), "81");
}

TEST_F(TimelinePaging, TappingAGapRowLoadsItsTweetsAndCentresTheOlderNeighbour) {
    routeHome(pageJson(140, 101));
    auto s = HomeLikeScreen::make();
    show(s);
    ASSERT_TRUE(loaded(s));
    routeHome(pageJson(300, 201));
    refresh(s);
    const int32_t g = gapIndex(s);
    ASSERT_EQ(g, 100);
    const auto gap = s->timeline()->statusAtIndex(g)->message();
    EXPECT_EQ(gap->location(), "140");
    auto table = s->tableView();
    table->scrollToRowAtIndexPath({0, g}, kit::TableViewScrollPosition::Middle, false);
    auto cell = std::dynamic_pointer_cast<QMBRGapCell>(table->cellForRowAtIndexPath({0, g}));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->reloadIcon()->isHidden());

    routeHome(pageJson(200, 141));
    table->userSelectRowAtIndexPath({0, g});
    ASSERT_EQ(s->requests.size(), 3u);
    EXPECT_EQ(s->requests[2].page, 1);
    EXPECT_EQ(s->requests[2].sinceId, "140");
    EXPECT_EQ(s->requests[2].maxId, gap->source());
    EXPECT_TRUE(cell->activityView()->isAnimating());
    EXPECT_TRUE(cell->reloadIcon()->isHidden());
    EXPECT_EQ(s->gapSinceId(), "140");

    ASSERT_TRUE(loaded(s));
    EXPECT_EQ(gapIndex(s), -1);
    EXPECT_EQ(s->timeline()->count(), 200);
    const int32_t older = s->timeline()->indexFromStatusId("140");
    ASSERT_EQ(older, 160);
    const kit::Rect r = table->rectForRowAtIndexPath({0, older});
    const double visibleMid = table->contentOffset().y + table->contentInset().top +
                              (table->bounds().height() - table->contentInset().top - table->contentInset().bottom) / 2;
    EXPECT_NEAR(r.minY() + r.height() / 2, visibleMid, 0.5);
}

// A page that fails keeps every row and the anchor, stops the spinners and says why.
TEST_F(TimelinePaging, AFailedPageKeepsTheRowsAndShowsWhy) {
    struct Case {
        const char* name;
        Reply reply;
        std::string title;
        std::string detailPart;
    };
    Reply limited = Reply::json("{}", 429);
    limited.headers = {{"X-Rate-Limit-Limit", "15"}, {"X-Rate-Limit-Remaining", "0"}, {"X-Rate-Limit-Reset", "1767226500"}};
    Reply cut = Reply::json(pageJson(150, 141));
    cut.dropAfterBytes = 100;
    const std::vector<Case> cases = {
        {"over capacity", Reply::json("{}", 503), "Twitter", "over capacity"},
        {"down", Reply::json("{}", 502), "Error", "Twitter is down"},
        {"rate limited", limited, "Twitter rate limit exceeded", "15 times per interval"},
        {"cut short", cut, "Error", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toasts->errors.clear();
        routeHome(pageJson(140, 101));
        auto s = HomeLikeScreen::make();
        show(s);
        ASSERT_TRUE(loaded(s));
        signedIn.server.route("GET", "/1.1/statuses/home_timeline.json", c.reply, true);
        s->beginRefreshing();
        refresh(s);
        EXPECT_EQ(s->timeline()->count(), 40);
        EXPECT_EQ(idAt(s, 0), "140");
        EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), 40);
        EXPECT_EQ(s->lastTopStatusId(), "140");
        EXPECT_FALSE(s->isRefreshing());
        EXPECT_FALSE(s->footerActivityIndicatorView()->isAnimating());
        ASSERT_EQ(toasts->errors.size(), 1u);
        EXPECT_EQ(toasts->errors[0].first, c.title);
        EXPECT_NE(toasts->errors[0].second.find(c.detailPart), std::string::npos) << toasts->errors[0].second;
        window.reset();
    }
}

TEST_F(TimelinePaging, FailureWithAnErrorTextShowsExactlyThatText) {
    auto s = HomeLikeScreen::make();
    s->tableView();
    s->timelineClientFailedWithError(*s->timeline(), nullptr, "The network connection was lost.");
    ASSERT_EQ(toasts->errors.size(), 1u);
    EXPECT_EQ(toasts->errors[0], std::make_pair(std::string("Error"), std::string("The network connection was lost.")));
    s->timelineClientFailed(*s->timeline(), nullptr);
    EXPECT_EQ(toasts->errors.size(), 1u);
}

// An archive that is truncated or is not an archive at all is moved aside; the screen starts empty
// and the next save writes a good file in its place.
TEST_F(TimelinePaging, UnreadableArchiveIsSetAsideAndTheScreenStartsEmpty) {
    const std::string name = "friends_timeline.plist";
    const std::string path = QMBRCache::createArchiverCacheDirectory() + name;
    std::vector<std::shared_ptr<QMBRStatus>> rows;
    for (const auto& m : messages(20, 1)) rows.push_back(QMBRStatus::initWithMessage(m));
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(rows, path));
    const auto good = fileBytes(path);
    ASSERT_GT(good.size(), 100u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::string text = "this is not an archive";
    for (const auto& c : {Case{"truncated", {good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)}},
                          Case{"not an archive", {text.begin(), text.end()}}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path + QMBRTimelineViewController::kUnreadableArchiveSuffix);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    std::streamsize(c.bytes.size()));
        auto s = HomeLikeScreen::make(name);
        EXPECT_EQ(s->timeline()->count(), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(fileBytes(path + QMBRTimelineViewController::kUnreadableArchiveSuffix), c.bytes);
        EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), 0);
    }

    // An archive of no rows is a good file: the screen starts empty and the file stays.
    std::filesystem::remove(path + QMBRTimelineViewController::kUnreadableArchiveSuffix);
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(std::vector<std::shared_ptr<QMBRStatus>>{}, path));
    EXPECT_EQ(HomeLikeScreen::make(name)->timeline()->count(), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + QMBRTimelineViewController::kUnreadableArchiveSuffix));

    // A good archive is read as it is.
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(rows, path));
    auto s = HomeLikeScreen::make(name);
    EXPECT_EQ(s->timeline()->count(), 20);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(s->lastTopStatusId(), "20");
}

}  // namespace

// A long timeline shown for the first time (the archive at launch) lays out only its first rows before
// it is drawn. The others start estimated and are measured a batch a frame; a row scrolled to first is
// measured before it is drawn, and the row being read holds its place through all of it.
TEST_F(TimelinePaging, LongTimelineIsDrawnBeforeItsLowerRowsAreMeasured) {
    routeHome("[]");
    auto s = HomeLikeScreen::make("");
    constexpr int32_t kRows = 100;
    for (int64_t id = 300; id > 300 - kRows; --id) {
        const std::string text = id % 3 ? "short" : std::string(400, 'w');
        s->timeline()->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(message(std::to_string(id), "ann", text)));
    }
    show(s);
    auto table = s->tableView();
    auto measured = [&](int32_t i) { return s->heightForMessage(*s->timeline()->statusAtIndex(i)->message(), false); };
    // Measured at once: the rows that fill the window from the top, and one more.
    int32_t filled = 0;
    for (double y = 0; y < 768;) y += measured(filled++);
    ASSERT_LT(filled + 1, QMBRTimelineViewController::kRowsMeasuredAtOnce);
    EXPECT_EQ(s->pendingHeightCount(), size_t(kRows - filled - 1));
    for (const auto& p : table->indexPathsForVisibleRows()) {
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(p).height(), measured(int32_t(p.row))) << p.row;
    }

    // Scrolled to rows still estimated: those on screen are measured before anything is drawn.
    table->setContentOffset({0, table->rectForRowAtIndexPath({0, 60}).minY()});
    for (const auto& p : table->indexPathsForVisibleRows()) {
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(p).height(), measured(int32_t(p.row))) << p.row;
    }
    EXPECT_GT(s->pendingHeightCount(), 0u);

    // The rest, over the following frames: the row at the top keeps its place on screen.
    const auto top = table->indexPathsForVisibleRows().front();
    const std::string reading = idAt(s, int32_t(top.row));
    const double screenY = table->rectForRowAtIndexPath(top).minY() - table->contentOffset().y;
    clock.advance(QMBRTimelineViewController::kDeferredMeasureDelay);
    for (int frame = 0; frame < kRows && s->pendingHeightCount() > 0; ++frame) {
        clock.advance(QMBRTimelineViewController::kDeferredMeasureGap);
    }
    EXPECT_EQ(s->pendingHeightCount(), 0u);
    const int32_t k = s->timeline()->indexFromStatusId(reading);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, k}).minY() - table->contentOffset().y, screenY);
    double sum = 0;
    for (int32_t i = 0; i < kRows; ++i) {
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, i}).height(), measured(i)) << i;
        sum += measured(i);
    }
    EXPECT_GE(table->contentSize().height, sum);
    // The page request its appearance sent ends before the screen goes: a client still in flight
    // at the end holds the timeline in a cycle (LeakSanitizer reports it under load).
    EXPECT_TRUE(loaded(s));
}
