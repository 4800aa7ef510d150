// The stacked timeline: stacks built from the home rows (order of each author's newest row, names
// without regard to case, the account's own rows left out), rebuilt when the home screen takes in a
// page, the home badge copied, pull-to-refresh going to the home timeline once, and the entry screen
// listing exactly the rows of its stack as they were when it opened.
#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaScreenMakers.h"
#include "app/VRSideBarController.h"
#include "services/VRSideBarItem.h"
#include "cells/QMBRGapCell.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellView.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/foundation/KeyedArchive.h"
#include "model/QMBRUserColors.h"
#include "tests/timelines/TimelineScreenTestSupport.h"
#include "timelines/QMBRHomeTimelineViewController.h"
#include "kit/graphics/ImageNamed.h"
#include "timelines/QMBRStackedTimelineEntryViewController.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/RefreshControl.h"
#include "timelines/QMBRStackedTimelineViewController.h"

namespace {

using namespace corvana::testing;
using Stacked = QMBRStackedTimelineViewController;

std::shared_ptr<QMBRStatus> row(const std::string& id, const std::string& author) {
    return QMBRStatus::initWithMessage(message(id, author));
}

std::shared_ptr<QMBRStatus> gapRow(const std::string& id) {
    auto m = message(id, QMBRTimeline::kGapName);
    m->setName(QMBRTimeline::kGapName);
    m->setText(QMBRTimeline::kGapText);
    return QMBRStatus::initWithMessage(m);
}

TEST(StackedTimelineStacks, GroupByAuthorInOrderOfTheirNewestRow) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> rows;  // id, author; newest first
        std::vector<std::string> users, ids, counts;
    };
    const Case cases[] = {
        {"authors repeat",
         {{"9", "alice"}, {"8", "bob"}, {"7", "alice"}, {"6", "carol"}},
         {"alice", "bob", "carol"},
         {"9", "8", "6"},
         {"2", "1", "1"}},
        {"case is ignored", {{"9", "Alice"}, {"8", "alice"}, {"7", "ALICE"}}, {"Alice"}, {"9"}, {"3"}},
        {"a prefix is another name", {{"9", "al"}, {"8", "alice"}}, {"al", "alice"}, {"9", "8"}, {"1", "1"}},
        {"own rows form no stack", {{"9", "me"}, {"8", "bob"}, {"7", "me"}}, {"bob"}, {"8"}, {"1"}},
        // Only the exact name is the account: another spelling met first makes a stack the account's
        // rows then count in.
        {"own name in another case", {{"9", "Me"}, {"8", "me"}}, {"Me"}, {"9"}, {"2"}},
        {"gap marker", {{"9", "bob"}, {"8", "GAP"}, {"7", "bob"}}, {"bob", "GAP"}, {"9", "8"}, {"2", "1"}},
        {"empty", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<QMBRStatus>> rows;
        for (const auto& [id, author] : c.rows) rows.push_back(author == "GAP" ? gapRow(id) : row(id, author));
        const auto stacks = Stacked::buildStacks(rows, "me");
        EXPECT_EQ(stacks.users, c.users) << c.what;
        EXPECT_EQ(stacks.ids, c.ids) << c.what;
        EXPECT_EQ(stacks.counts, c.counts) << c.what;
        ASSERT_EQ(stacks.rows.size(), c.ids.size()) << c.what;
        for (size_t i = 0; i < stacks.rows.size(); ++i) EXPECT_EQ(stacks.rows[i]->message()->statusId(), c.ids[i]);
    }
    EXPECT_EQ(Stacked::countLabel("1"), "1 Tweet");
    EXPECT_EQ(Stacked::countLabel("2"), "2 Tweets");
    EXPECT_EQ(Stacked::countLabel("12"), "12 Tweets");
}

TEST(StackedTimelineSearch, TextOrNamePrefixAndNeverAGap) {
    std::vector<std::shared_ptr<QMBRStatus>> rows{row("9", "Zoë"), row("8", "bob"), gapRow("7"), row("6", "carol")};
    rows[1]->message()->setText("Lunch at ZOE's");
    auto ids = [](const std::vector<std::shared_ptr<QMBRStatus>>& found) {
        std::vector<std::string> out;
        for (const auto& r : found) out.push_back(r->message()->statusId());
        return out;
    };
    EXPECT_EQ(ids(Stacked::searchRows(rows, "zoe")), (std::vector<std::string>{"9", "8"}));  // name and text
    EXPECT_EQ(ids(Stacked::searchRows(rows, "CAR")), (std::vector<std::string>{"6"}));
    // Longer than the name: only the text can match.
    EXPECT_EQ(ids(Stacked::searchRows(rows, "carolina")), (std::vector<std::string>{}));
    EXPECT_EQ(ids(Stacked::searchRows(rows, "gap")), (std::vector<std::string>{}));
}

class StackedTimelineScreen : public TimelineScreenTest {
protected:
    StackedTimelineScreen() {
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setObject(kit::Value(std::string("7")), "accountId");
        d.setBool(true, "tlTracker");
        home = QMBRHomeTimelineViewController::init();
        stacked = Stacked::init(home);
    }
    // A loaded page has the home screen tell the push service its newest tweet, and an opened tweet asks
    // for its conversation; those requests must end before the test does, or their clients (and the
    // screens they report to) outlive the run.
    void TearDown() override {
        kit::RunLoop::main().runUntil([] { return QMBRHttpClientPool::sharedInstance().activeClientCount() == 0; }, 20);
        TimelineScreenTest::TearDown();
    }
    // Asks the home timeline for its newest page, as a refresh of the home screen does, and waits for it
    // to be taken in. Only the main loop turns meanwhile: the request's end waits for it.
    void loadHome(const std::string& page) {
        routeHome(page);
        const size_t before = signedIn.server.requestCount();
        home->timeline()->getTimelineWithPage(0, false);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] {
            return signedIn.server.requestCount() > before && !home->timeline()->isClientActive();
        }, 20));
        settle();
    }
    static std::string page(const std::vector<std::pair<int64_t, std::string>>& rows) {
        std::string out = "[";
        for (const auto& [id, author] : rows) out += (out.size() > 1 ? "," : "") + tweetJson(id, "", author);
        return out + "]";
    }
    std::shared_ptr<QMBRHomeTimelineViewController> home;
    std::shared_ptr<Stacked> stacked;
};

TEST_F(StackedTimelineScreen, HomePagesRebuildTheStacksAndTheRowsShowTheCounts) {
    show(stacked);
    EXPECT_EQ(stacked->tableView()->numberOfRowsInSection(0), 0);  // an empty home, no badge
    EXPECT_EQ(stacked->tabBarItem().badgeValue, "");
    EXPECT_EQ(stacked->title(), "Stacked Timeline");
    ASSERT_TRUE(stacked->navigationItem().rightBarButtonItem());
    EXPECT_EQ(stacked->navigationItem().rightBarButtonItem()->image(), kit::imageNamed("1512-compose"));

    loadHome(page({{40, "alice"}, {39, "bob"}, {38, "alice"}, {37, "carol"}, {36, "me"}}));
    // No call from the test: the home screen reported its batch.
    EXPECT_EQ(stacked->usersArray(), (std::vector<std::string>{"alice", "bob", "carol"}));
    EXPECT_EQ(stacked->countArray(), (std::vector<std::string>{"2", "1", "1"}));
    auto table = stacked->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 1}).height(), Stacked::kRowHeight);
    auto first = std::dynamic_pointer_cast<QMBRStatusAltCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status()->message()->statusId(), "40");  // the newer of alice's two
    EXPECT_EQ(first->replacementStatus(), "2 Tweets");
    EXPECT_TRUE(first->hideRT());
    auto second = std::dynamic_pointer_cast<QMBRStatusAltCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->replacementStatus(), "1 Tweet");

    // The section's badge is the home section's: its unread rows but the account's own.
    EXPECT_EQ(home->shownBadgeCount(), 4);
    EXPECT_EQ(stacked->tabBarItem().badgeValue, "4");
    EXPECT_EQ(VRSideBarController::sideBarItem(nav)->badgeCount(), 4);
    stacked->clearButton();
    EXPECT_EQ(home->timeline()->badgeCount(), 0);
    EXPECT_EQ(stacked->tabBarItem().badgeValue, "");

    // A newer page puts a new author first.
    loadHome(page({{42, "dave"}, {41, "bob"}}));
    EXPECT_EQ(stacked->usersArray(), (std::vector<std::string>{"dave", "bob", "alice", "carol"}));
    EXPECT_EQ(stacked->countArray(), (std::vector<std::string>{"1", "2", "2", "1"}));
}

TEST_F(StackedTimelineScreen, EntryScreenListsTheStacksRowsAsTheyWereWhenItOpened) {
    loadHome(page({{40, "alice"}, {39, "bob"}, {38, "Alice"}, {37, "carol"}}));
    show(stacked);
    ASSERT_EQ(stacked->usersArray().front(), "alice");
    stacked->tableViewDidSelectRowAtIndexPath(*stacked->tableView(), {0, 0});
    settle();
    auto entry = std::dynamic_pointer_cast<QMBRStackedTimelineEntryViewController>(nav->topViewController());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->passedUser(), "alice");
    EXPECT_EQ(entry->title(), "@alice Stacked Timeline");
    EXPECT_FALSE(entry->refreshControl());  // a snapshot: nothing to pull in
    std::vector<std::string> listed;
    for (const auto& r : entry->convoArray()) listed.push_back(r->message()->statusId());
    EXPECT_EQ(listed, (std::vector<std::string>{"40", "38"}));
    EXPECT_EQ(entry->tableView()->numberOfRowsInSection(0), 2);
    auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(entry->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->status()->message()->statusId(), "38");
    EXPECT_EQ(cell->replacementStatus(), "");  // the tweet itself here

    // A removal elsewhere: the open entry screen keeps its rows, and the stacks follow when their
    // screen shows again.
    home->removeStatus("38");
    stacked->insertStatuses();
    EXPECT_EQ(entry->convoArray().size(), 2u);

    // A tap on a tweet opens it.
    corvanaInstallScreenMakers();
    entry->tableViewDidSelectRowAtIndexPath(*entry->tableView(), {0, 0});
    settle();
    auto detail = std::dynamic_pointer_cast<QMBRTweetShowViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->message()->statusId(), "40");
    CorvanaScreenFactory::reset();

    nav->popToRootViewControllerAnimated(false);
    settle();
    ASSERT_EQ(nav->topViewController(), stacked);
    EXPECT_EQ(stacked->countArray().front(), "1");
    EXPECT_EQ(stacked->tableView()->numberOfRowsInSection(0), 3);
}

// Rows are reused as the table scrolls and reloads: each row shows its own author's colour bar, and
// none for an author without a colour, whatever the reused cell showed before.
TEST_F(StackedTimelineScreen, ReusedRowsShowTheirOwnAuthorsColourBarOrNone) {
    const kit::Color red = kit::Color::rgb(1, 0, 0, 1);
    auto writeColors = [](const std::vector<std::shared_ptr<QMBRUserColors>>& colors) {
        QMBRUserColors::registerArchiveClass();
        ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(colors, QMBRTimeline::colorCategoriesFilePath()));
    };
    kit::UserDefaults::standardUserDefaults().setBool(true, "timelineHighlights");
    writeColors({std::make_shared<QMBRUserColors>("alice", red)});
    home->timeline()->resetColorCategories();
    auto bar = [](const std::shared_ptr<QMBRTimelineViewController>& s, int32_t row) -> std::optional<kit::Color> {
        auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(s->tableView()->cellForRowAtIndexPath({0, row}));
        EXPECT_TRUE(cell) << "row " << row;
        return cell ? cell->statusContentView()->userColor() : std::nullopt;
    };
    auto author = [](const std::shared_ptr<QMBRTimelineViewController>& s, int32_t row) {
        auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(s->tableView()->cellForRowAtIndexPath({0, row}));
        return cell && cell->status() ? cell->status()->message()->screenName() : std::string();
    };

    loadHome(page({{40, "alice"}, {39, "carol"}}));
    show(home);
    ASSERT_EQ(author(home, 0), "alice");
    EXPECT_EQ(bar(home, 0), red);
    EXPECT_EQ(bar(home, 1), std::nullopt);

    // A newer page puts bob, who has no colour, in the row alice's cell drew.
    loadHome(page({{42, "bob"}}));
    home->tableView()->reloadData();
    ASSERT_EQ(author(home, 0), "bob");
    EXPECT_EQ(bar(home, 0), std::nullopt) << "bob's row kept alice's colour";
    ASSERT_EQ(author(home, 1), "alice");
    EXPECT_EQ(bar(home, 1), red);

    // Alice's colour taken away: her row, drawn again, loses its bar.
    writeColors({});
    home->timeline()->resetColorCategories();
    home->tableView()->reloadData();
    EXPECT_EQ(bar(home, 1), std::nullopt);

    // The stacked screen's own timeline loads no colours: none of its rows shows a bar.
    show(stacked);
    ASSERT_EQ(author(stacked, 0), "bob");
    for (int32_t row = 0; row < stacked->tableView()->numberOfRowsInSection(0); ++row) {
        EXPECT_EQ(bar(stacked, row), std::nullopt) << "row " << row;
    }
}

TEST_F(StackedTimelineScreen, PullToRefreshWhileTheHomeTimelineLoadsSendsNoSecondRequest) {
    show(stacked);
    routeHome(page({{40, "alice"}}));
    stacked->pulldownRefresh();
    ASSERT_TRUE(home->timeline()->isClientActive());
    stacked->pulldownRefresh();
    stacked->loadNextPage();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !home->timeline()->isClientActive(); }, 20));
    settle();
    EXPECT_EQ(signedIn.server.requestCount(), 1u);
    EXPECT_EQ(stacked->usersArray(), (std::vector<std::string>{"alice"}));

    // Load more goes to the home timeline too.
    const size_t before = signedIn.server.requestCount();
    routeHome("[]");
    stacked->loadNextPage();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] {
        return signedIn.server.requestCount() > before && !home->timeline()->isClientActive();
    }, 20));
    settle();
    EXPECT_EQ(signedIn.server.requests().back().path, "/1.1/statuses/home_timeline.json");
}

// The stacked screen's spinner turns from a pull until the home timeline's page is in, or until the
// home timeline's load has failed.
TEST_F(StackedTimelineScreen, APullShowsTheSpinnerUntilTheHomePageIsTakenInOrRefused) {
    struct Case {
        const char* name;
        int status;
        std::vector<std::string> users;
    };
    for (const auto& c : {Case{"answered", 200, {"alice"}}, Case{"refused", 503, {"alice"}}}) {
        SCOPED_TRACE(c.name);
        show(stacked);
        const size_t before = signedIn.server.requestCount();
        routeHome(c.status == 200 ? page({{40, "alice"}}) : R"({"errors":[{"code":130,"message":"Over capacity"}]})",
                  c.status);
        ASSERT_TRUE(kit::testing::drag(*stacked->tableView(), {500, 100}, {500, 500}, 8, true));
        EXPECT_TRUE(stacked->isRefreshing());
        ASSERT_TRUE(home->timeline()->isClientActive());
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !home->timeline()->isClientActive(); }, 20));
        settle();
        EXPECT_FALSE(stacked->isRefreshing());
        EXPECT_EQ(stacked->tableView()->contentInset().top, 0);
        EXPECT_EQ(stacked->usersArray(), c.users);
        EXPECT_EQ(signedIn.server.requestCount(), before + 1);
    }
}

}  // namespace
