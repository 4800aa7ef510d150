// The list timeline, the "Add to List" picker, the list information screen and the lists of a user,
// against the sandbox.
#include <gtest/gtest.h>

#include <filesystem>

#include "services/CorvanaScreenFactory.h"
#include "compose/ComposeScreens.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/Sqlite.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRDatabase.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "model/windowOverlay.h"
#include "people/PeopleScreens.h"
#include "people/QMBRListInfoViewController.h"
#include "people/QMBRListMembersViewController.h"
#include "kit/ui/BarButtonItem.h"
#include "people/QMBRListSubscribeUserViewController.h"
#include "people/QMBRListTimelineViewController.h"
#include "people/QMBRListViewController.h"
#include "tests/people/ListTestSupport.h"
#include "tools/sandbox/Faults.h"

using namespace peopletest;

namespace {

// Drives the list screens in a window against the in-process sandbox and checks each result on two
// sides: what the screen holds and what SQL finds in the sandbox's store. A typical test takes a
// row from the store, builds a record or a screen from it, shows it, waits for the pooled clients
// to come back, then taps and checks again. Defaults, faults and store rows that a screen should
// meet are set before it is shown, because showing it starts its requests. Picker and ListMembers
// build on this fixture for the "Add to List" sheet and the member screens. User defaults, colours
// and the screen factory's log are reached through shared objects, so tests count from a baseline
// or restore them.
class ListScreens : public SandboxTest {
protected:
    // A list of another user that alice does not subscribe to: owner, slug, id.
    std::vector<std::string> othersList() {
        // The tests index the four columns by position: 0 is the owner's screen name, 1 the slug,
        // 2 the id, 3 the list's name. Alice's id is bound twice, once to leave out her own lists
        // and once for those she subscribes to. The lowest id wins, so the choice is the same on
        // each run.
        auto rows = server().store().rows(
            "SELECT u.screen_name, l.slug, l.id, l.name FROM lists l JOIN users u ON u.id = l.owner WHERE l.owner != ? "
            "AND l.id NOT IN (SELECT list_id FROM list_subscribers WHERE user_id = ?) ORDER BY l.id LIMIT 1",
            {alice, alice});
        // An empty vector means that no list qualifies, so a caller checks for it before indexing.
        return rows.empty() ? std::vector<std::string>{} : rows[0];
    }
    // Turns a row of othersList() into the record a screen is opened with, so it needs all four
    // columns in that order. The owner's name goes both on the list and on its user object.
    std::shared_ptr<QMBRList> record(const std::vector<std::string>& row) {
        auto list = QMBRList::init();
        list->setScreen_name(row[0]);
        list->setSlug(row[1]);
        list->setList_id(row[2]);
        list->setName(row[3]);
        list->user()->setScreen_name(row[0]);
        return list;
    }
    // Waits for four client types one after the other, up to 20 seconds for each, then lets queued
    // work and the virtual clock run out. The call stands before "&& ok" so that a type which
    // timed out does not keep the later ones from being waited for.
    bool allIdle() {
        bool ok = true;
        for (QMBRHttpClientType type : {0, 4, 5, 6}) ok = waitForIdle(type) && ok;
        settle();
        return ok;
    }
    // Keeps the order of the sheet and includes entries with an empty title, so a comparison
    // covers position as well as wording.
    std::vector<std::string> menuTitles(kit::AlertController& sheet) {
        std::vector<std::string> out;
        for (const auto& a : sheet.actions()) out.push_back(a.title);
        return out;
    }
};

TEST_F(ListScreens, TimelineArchiveAndReloadKeyAlwaysCarryTheAccount) {
    // Replaces the "1" that SetUp stored. The 7 in the reload key below can then only come from
    // the account in the defaults.
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("7"), "accountId");
    EXPECT_EQ(QMBRListTimelineViewController::archiveFilename("7", "team", "news"), "7_list_team_news.plist");
    EXPECT_EQ(QMBRListTimelineViewController::archiveFilename("1", "team", "news"), "1_list_team_news.plist");
    // The title "News" and the slug "news" differ in case on purpose of the check: the key
    // "lastReload-list-news-7" shows that the slug goes into it, not the title.
    auto screen = QMBRListTimelineViewController::initWithDetails("team", "News", "news", nullptr);
    EXPECT_EQ(screen->timeline()->logTime(), "lastReload-list-news-7");
    EXPECT_EQ(screen->timeline()->whichTimeline(), QMBRTimeline::List);
    EXPECT_TRUE(screen->badge_enable());
    // Without a record there is no collection to keep a position under.
    EXPECT_EQ(screen->syncCollection(), "");
}

TEST_F(ListScreens, TimelineLoadsTheListsTweetsAndSavesThemUnderItsArchive) {
    auto row = othersList();
    ASSERT_FALSE(row.empty());
    auto screen = QMBRListTimelineViewController::initWithDetails(row[0], row[3], row[1], record(row));
    show(screen);
    ASSERT_TRUE(allIdle());
    // The requests that showing the screen started are over by now, so this refresh is a round of
    // its own and is waited for separately.
    screen->pulldownRefresh();
    ASSERT_TRUE(allIdle());
    // An idle pool is not enough here; the timeline itself also has to report that it has let go
    // of its client before its tweets are counted.
    ASSERT_TRUE(until([&] { return !screen->timeline()->isClientActive(); }));
    EXPECT_GT(screen->timeline()->count(), 0);
    screen->menuChose("Mark as read");
    // Lets queued work finish before the file is looked for on disk. The name starts with "1"
    // because SetUp signed in with that account id.
    kit::dispatch::waitUntilIdle();
    EXPECT_TRUE(std::filesystem::exists(QMBRCache::createArchiverCacheDirectory() +
                                        QMBRListTimelineViewController::archiveFilename("1", row[0], row[1])));
    EXPECT_EQ(screen->shownBadgeCount(), 0);
}

TEST_F(ListScreens, SubscriptionEntryFollowsTheServerThenTheUsersChoice) {
    auto row = othersList();
    ASSERT_FALSE(row.empty());
    auto screen = QMBRListTimelineViewController::initWithDetails(row[0], row[3], row[1], record(row));
    // The server holds its answer back until the sheet below has been looked at.
    sandbox::Fault slow;
    // The fault is in place before show(), which sends the request it should catch. With times at
    // 1 it holds back one answer.
    slow.path = "/1.1/lists/show.json";
    slow.delaySeconds = 60;
    slow.times = 1;
    server().faults().add(slow);
    show(screen);
    // Before the answer the entry is there with an empty title.
    auto sheet = screen->saveButtonAction();
    EXPECT_EQ(menuTitles(*sheet), (std::vector<std::string>{"New tweet", "Mark as read", "Media Timeline",
                                                            "About this list", "", "Cancel"}));
    sheet->dismissViewControllerAnimated(false);
    // Cleared before waiting: a hold of 60 seconds would outlast the 20 seconds that waitForIdle()
    // allows.
    server().faults().clear();
    ASSERT_TRUE(allIdle());
    // The signed-in user's id was looked up once and kept.
    EXPECT_EQ(kit::UserDefaults::standardUserDefaults().stringForKey("userIdInt"), std::to_string(alice));
    EXPECT_EQ(screen->subscriptionText(), "Subscribe");

    screen->menuChose("Subscribe");
    // Checked before the request is waited for, so the text has to flip at the tap. The same check
    // after allIdle() shows that the server's answer did not turn it back, and the count shows
    // that the subscription was stored.
    EXPECT_EQ(screen->subscriptionText(), "Unsubscribe");
    ASSERT_TRUE(allIdle());
    EXPECT_EQ(screen->subscriptionText(), "Unsubscribe");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM list_subscribers WHERE list_id = ? AND user_id = ?",
                     {std::stoll(row[2]), alice}),
              1);
    // The way back from the state just reached: the text flips at once again, and the row in
    // list_subscribers goes from 1 to 0.
    screen->menuChose("Unsubscribe");
    EXPECT_EQ(screen->subscriptionText(), "Subscribe");
    ASSERT_TRUE(allIdle());
    EXPECT_EQ(screen->subscriptionText(), "Subscribe");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM list_subscribers WHERE list_id = ? AND user_id = ?",
                     {std::stoll(row[2]), alice}),
              0);
}

// Tapped in the Options sheet, each entry runs its own action.
TEST_F(ListScreens, OptionsSheetEntriesRunTheirOwnActions) {
    auto row = othersList();
    ASSERT_FALSE(row.empty());
    auto screen = QMBRListTimelineViewController::initWithDetails(row[0], row[3], row[1], record(row));
    show(screen);
    ASSERT_TRUE(allIdle());
    // The table below relies on this starting point, as its "Subscribe" entry exists only while
    // alice is not subscribed.
    ASSERT_EQ(screen->subscriptionText(), "Subscribe");
    // One round: the sheet entry to tap and the one effect it should have, in the wording the loop
    // builds.
    struct Case {
        std::string entry;
        std::string did;
    };
    // All rounds share one screen, so the order matters: "Unsubscribe" is on offer only because
    // the round before it subscribed.
    const Case cases[] = {
        {"New tweet", "opened compose.draft"},
        {"Media Timeline", "opened mediagrid " + row[3]},
        {"About this list", "pushed QMBRListInfoViewController"},
        {"Subscribe", "subscription Unsubscribe"},
        {"Unsubscribe", "subscription Subscribe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The factory's log keeps growing over the rounds, so only entries from this index on
        // belong to the current tap.
        const size_t before = CorvanaScreenFactory::opened().size();
        const std::string subscription = screen->subscriptionText();
        screen->saveButtonAction();
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, c.entry));
        // The tapped entry's action is given kMenuDelay on the virtual clock before its effects
        // are collected.
        clock.advance(QMBRListTimelineViewController::kMenuDelay);
        settle();
        // Gathers three kinds of effect: screens opened through the factory, a screen pushed on
        // the stack, and a changed subscription text. Comparing the whole vector with a single
        // expected string makes an extra effect fail just like a missing one.
        std::vector<std::string> did;
        const auto& opened = CorvanaScreenFactory::opened();
        for (size_t i = before; i < opened.size(); ++i) {
            // The title is added only when the screen was opened with one. A list named "News"
            // gives "opened mediagrid News", while the composer, opened without a title, gives
            // "opened compose.draft".
            did.push_back("opened " + opened[i].kind + (opened[i].params["title"].isNull() ? "" : " " + opened[i].params["title"].toString()));
        }
        if (nav->topViewController() != screen) did.push_back("pushed " + nav->topViewController()->className());
        if (screen->subscriptionText() != subscription) did.push_back("subscription " + screen->subscriptionText());
        EXPECT_EQ(did, std::vector<std::string>{c.did});
        // The subscription request of this round ends before the screen is brought back and the
        // next round reads its text.
        ASSERT_TRUE(allIdle());
        nav->popToRootViewControllerAnimated(false);
        // What a tap opened may have been presented by the navigation controller or by the screen,
        // so both are cleared for the next sheet. The casts give the two pointers one common type,
        // which the braced list of the loop needs.
        for (auto presenter : {std::static_pointer_cast<kit::ViewController>(nav), std::static_pointer_cast<kit::ViewController>(screen)}) {
            if (presenter->presentedViewController()) presenter->dismissViewControllerAnimated(false);
        }
        // Back on screen, the list asks again whether the account subscribes; the sheet offers the
        // subscription entry once that is known.
        ASSERT_TRUE(allIdle());
    }
}

TEST_F(ListScreens, PositionIsAskedForAndKeptOnlyWhenSyncIsOn) {
    auto row = othersList();
    ASSERT_FALSE(row.empty());
    // Counts the recorded requests that name this list's position collection, in the path or in
    // the body. For the id 12 it looks for "lists.12" anywhere in either; the text is bound twice,
    // once for each LIKE.
    auto positionRequests = [&] {
        return scalar("SELECT COUNT(*) FROM recorded WHERE path LIKE '%' || ? || '%' OR body LIKE '%' || ? || '%'",
                      {"lists." + row[2], "lists." + row[2]});
    };
    for (int64_t syncType : {0, 1}) {
        SCOPED_TRACE(syncType);
        // Set before the screen is made and shown, so the whole round runs under this setting.
        kit::UserDefaults::standardUserDefaults().setInteger(syncType, "syncType");
        auto screen = QMBRListTimelineViewController::initWithDetails(row[0], row[3], row[1], record(row));
        EXPECT_EQ(screen->syncCollection(), "lists." + row[2]);
        // The record of requests carries over from one round to the next, so each round compares
        // with its own starting count.
        const int64_t before = positionRequests();
        show(screen);
        ASSERT_TRUE(allIdle());
        // Called by hand to stand for leaving the screen. One count covers both moments, showing
        // and leaving: with syncType 0 it may not move at all, with 1 it has to grow.
        screen->viewWillDisappear(false);
        ASSERT_TRUE(allIdle());
        if (syncType == 0) EXPECT_EQ(positionRequests(), before);
        else EXPECT_GT(positionRequests(), before);
        // Takes this round's screen out of the window before the next one is built.
        window->setRootViewController(nullptr);
    }
}

TEST_F(ListScreens, AboutThisListOpensTheInformationWithTheRecord) {
    auto row = othersList();
    auto list = record(row);
    auto screen = QMBRListTimelineViewController::initWithDetails(row[0], row[3], row[1], list);
    show(screen);
    screen->menuChose("About this list");
    settle();
    auto info = std::dynamic_pointer_cast<QMBRListInfoViewController>(nav->topViewController());
    ASSERT_NE(info, nullptr);
    // Compares the pointers: the information screen has to hold the very same record, not one with
    // equal contents.
    EXPECT_EQ(info->list(), list);
}

// ---- The information screen ----

TEST_F(ListScreens, InformationRowsAndTheirHeights) {
    auto list = QMBRList::init();
    list->setScreen_name("team");
    list->setSlug("news");
    // The two counts differ so that a mix-up shows: the 3 subscribers should appear under
    // "followers" and the 12 members under "following".
    list->setSubscriber_count(3);
    list->setMember_count(12);
    list->setDescription("");
    auto info = QMBRListInfoViewController::init(list);
    show(info);
    auto& table = *info->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 5);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int64_t r = 0; r < 5; ++r) {
        // Asks the screen for its cells directly, so the check does not depend on which rows the
        // table has laid out.
        auto cell = info->tableViewCellForRowAtIndexPath(table, {0, r});
        rows.emplace_back(cell->textLabel()->text(), cell->detailTextLabel()->text());
    }
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                        {"description", "No description"}, {"owner", "team"}, {"followers", "3"},
                        {"following", "12"}, {"share", "@team/news"}}));
    // The record itself now says so.
    EXPECT_EQ(list->description(), "No description");
    // The short "No description" text gives a row between 44 and 45 high.
    const double oneLine = info->descriptionRowHeight();
    EXPECT_GE(oneLine, 44);
    EXPECT_LE(oneLine, 45);

    list->setDescription(std::string(3000, 'w') + " long words");
    // Over 3000 characters would need far more room, so 300 is the upper limit of the row. Without
    // any description, below, the height is 44.
    EXPECT_EQ(info->descriptionRowHeight(), 300);
    list->setDescription(std::nullopt);
    EXPECT_EQ(info->descriptionRowHeight(), 44);
}

TEST_F(ListScreens, InformationRowsOpenOwnerUsersAndCompose) {
    auto list = QMBRList::init();
    list->setScreen_name("team");
    list->setSlug("news");
    list->setList_id("555");
    auto info = QMBRListInfoViewController::init(list);
    show(info);
    auto& table = *info->tableView();
    // Baseline for the factory's log; the taps below are found at this index and the ones after
    // it, in the order they were made.
    const size_t opened = CorvanaScreenFactory::opened().size();
    // The row numbers follow the layout tested above: 1 is the owner, 2 the followers, 3 the
    // following and 4 the share row.
    table.userSelectRowAtIndexPath({0, 1});
    table.userSelectRowAtIndexPath({0, 2});
    table.userSelectRowAtIndexPath({0, 3});
    settle();
    const auto& all = CorvanaScreenFactory::opened();
    ASSERT_EQ(all.size(), opened + 3);
    EXPECT_EQ(all[opened].kind, "profile");
    EXPECT_EQ(all[opened].params["screen_name"].toString(), "team");
    EXPECT_EQ(all[opened + 1].kind, "users");
    EXPECT_EQ(all[opened + 1].params["kind"].toString(), "listSubscribers");
    EXPECT_EQ(all[opened + 2].params["kind"].toString(), "listMembers");
    EXPECT_EQ(all[opened + 2].params["list_id"].toString(), "555");
    EXPECT_EQ(all[opened + 2].params["slug"].toString(), "news");

    // Sharing the list opens the composer with the list's name as the draft's text.
    corvanaRegisterComposeScreen();
    // A leftover text in the shared post shows that sharing replaces the draft: the text ends as
    // "@team/news" alone, not joined to the old one.
    QMBRTwitterPost::shardInstance()->updateText("an old draft");
    table.userSelectRowAtIndexPath({0, 4});
    settle();
    ASSERT_EQ(CorvanaScreenFactory::opened().size(), opened + 4);
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "compose.draft");
    // Here the log entry is not enough. The composer has to be really presented by the information
    // screen, inside a navigation controller of its own.
    auto composer = std::dynamic_pointer_cast<kit::NavigationController>(info->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRTweetPostViewController>(composer->topViewController()));
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "@team/news");
    QMBRTweetPostViewController::dismiss();
    settle();
    // The factory is used through static calls, so it is reset here to keep this test's
    // registration from reaching later ones.
    CorvanaScreenFactory::reset();
}

// ---- The picker ----

class Picker : public ListScreens {
protected:
    // Presents the picker over an empty root, in its own navigation controller, and returns once
    // the list requests have ended. A test can then tell that the picker closed when pickerNav has
    // no presenting controller left. Lists that the picker should show are added or deleted before
    // this call.
    std::shared_ptr<QMBRListSubscribeUserViewController> present(std::optional<std::string> name,
                                                                 std::optional<std::string> id) {
        auto root = kit::ViewController::make();
        show(root);
        picker = QMBRListSubscribeUserViewController::init(std::move(name), std::move(id));
        pickerNav = kit::NavigationController::initWithRootViewController(picker);
        root->presentViewController(pickerNav, false);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one
        // to return.
        EXPECT_TRUE(listsIdle());
        return picker;
    }
    // Gives 1 when the user is a member and 0 when not, read from the store and not from a screen.
    int64_t memberOf(int64_t listId, int64_t user) {
        return scalar("SELECT COUNT(*) FROM list_members WHERE list_id = ? AND user_id = ?", {listId, user});
    }
    std::shared_ptr<QMBRListSubscribeUserViewController> picker;
    std::shared_ptr<kit::NavigationController> pickerNav;
};

TEST_F(Picker, AddsByScreenNameOrByIdAndCloses) {
    auto bob = server().store().userByName("bob");
    ASSERT_TRUE(bob);
    for (bool byName : {true, false}) {
        SCOPED_TRACE(byName);
        // Each round gets a new list, so bob's membership can only come from this round's tap.
        const int64_t list = addList(alice, byName ? "by name" : "by id", byName ? "by-name" : "by-id");
        // Exactly one of the two is set: the first round passes the name "bob" without an id, the
        // second passes his id as text without a name.
        present(byName ? std::optional<std::string>("bob") : std::nullopt,
                byName ? std::nullopt : std::optional<std::string>(std::to_string(bob->id)));
        ASSERT_FALSE(picker->lists().empty());
        // Finds the new list by its id, so the order in which the picker shows the lists does not
        // matter.
        size_t row = 0;
        while (row < picker->lists().size() && picker->lists()[row]->list_id() != std::to_string(list)) ++row;
        // When the list is not found, row has reached the size, and the test stops before tapping
        // a row that does not exist.
        ASSERT_LT(row, picker->lists().size());
        picker->tableView()->userSelectRowAtIndexPath({0, int64_t(row)});
        ASSERT_TRUE(listsIdle());
        EXPECT_EQ(memberOf(list, bob->id), 1);
        EXPECT_EQ(pickerNav->presentingViewController(), nullptr) << "the picker closed";
    }
}

TEST_F(Picker, FailedAddShowsTheErrorForTwoSecondsAndStaysOpen) {
    present("bob", std::nullopt);
    const size_t rows = picker->lists().size();
    ASSERT_GT(rows, 0u);
    sandbox::Fault refuse;
    refuse.path = "/1.1/lists/members/create.json";
    refuse.status = 403;
    refuse.times = 1;
    server().faults().add(refuse);
    picker->tableView()->userSelectRowAtIndexPath({0, 0});
    ASSERT_TRUE(listsIdle());
    EXPECT_EQ(picker->overlay()->textView()->text(), "Error adding to list...");
    EXPECT_FALSE(picker->overlay()->overlayView()->isHidden());
    // The two steps sit on either side of the two seconds: still visible at 1.9, hidden at 2.1.
    // The virtual clock moves only when told to, so no real time is spent waiting.
    clock.advance(1.9);
    EXPECT_FALSE(picker->overlay()->overlayView()->isHidden());
    clock.advance(0.2);
    EXPECT_TRUE(picker->overlay()->overlayView()->isHidden());
    EXPECT_EQ(picker->lists().size(), rows);
    EXPECT_NE(pickerNav->presentingViewController(), nullptr);
}

TEST_F(Picker, NoOwnedListsSaysSo) {
    // Deleted before the picker is presented, since it asks for the lists when it appears.
    server().store().exec("DELETE FROM lists WHERE owner = ?", {alice});
    present("bob", std::nullopt);
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(picker->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "You haven't created any lists yet");
    EXPECT_TRUE(picker->lists().empty());
}

// The picker the app opens (its own route) names itself on the bar in the colour the theme's bar
// needs: white on a dark bar, black on a light one.
TEST_F(Picker, TheAppsPickerTitleReadsOnTheThemesBar) {
    corvanaRegisterListScreens();
    auto root = kit::ViewController::make();
    show(root);
    for (int32_t theme : {QMBRColors::Light, QMBRColors::Dark}) {
        SCOPED_TRACE(theme);
        // The theme is chosen before the picker is made, so its title is built under the colours
        // it is checked against.
        QMBRColors::instance().setupColors(theme);
        auto made = std::dynamic_pointer_cast<kit::NavigationController>(
            CorvanaScreenFactory::present(*root, "list.add", kit::Value(kit::Value::Dictionary{{"user_name", "bob"}})));
        ASSERT_TRUE(made);
        ASSERT_TRUE(listsIdle());
        auto title = made->navigationBar()->titleLabel();
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), "Add to List");
        EXPECT_EQ(title->textColor(), theme == QMBRColors::Dark ? kit::Color::whiteColor() : kit::Color::blackColor());
        // Dismissed so that the same root can present the next theme's picker.
        made->dismissViewControllerAnimated(false);
        settle();
    }
    // Goes back to the call without a theme that SetUp makes, because the colours are one shared
    // instance.
    QMBRColors::instance().setupColors();
    CorvanaScreenFactory::reset();
}

// ---- Lists of a user ----

TEST_F(ListScreens, ListsOfAUserByOwnershipOrMembership) {
    auto bob = server().store().userByName("bob");
    ASSERT_TRUE(bob);
    for (bool mentions : {false, true}) {
        SCOPED_TRACE(mentions);
        // The flag selects the kind of list: false asks for those bob owns, true for those he is a
        // member of. The expected count comes from the matching table.
        auto screen = QMBRListViewController::init("bob", mentions);
        show(screen);
        ASSERT_TRUE(listsIdle());
        const int64_t expected =
            mentions ? scalar("SELECT COUNT(*) FROM list_members WHERE user_id = ?", {bob->id})
                     : scalar("SELECT COUNT(*) FROM lists WHERE owner = ?", {bob->id});
        EXPECT_EQ(int64_t(screen->lists().size()), expected);
        // A cursor of "0" marks the end of the pages, so the count above is of the complete set.
        EXPECT_EQ(screen->currentCursor(), "0");
        EXPECT_FALSE(screen->paging());
        window->setRootViewController(nullptr);
    }
}

TEST_F(ListScreens, FailedFirstPageAsksForNothingMore) {
    sandbox::Fault refuse;
    refuse.path = "/1.1/lists/ownerships.json";
    refuse.status = 500;
    server().faults().add(refuse);
    auto screen = QMBRListViewController::init("bob", false);
    show(screen);
    ASSERT_TRUE(listsIdle());
    EXPECT_TRUE(screen->lists().empty());
    // After the failure paging stays true, which is the state the scroll below meets.
    EXPECT_TRUE(screen->paging());
    screen->scrollViewDidScroll(*screen->tableView());
    // Read right after the scroll without waiting, so a request started by it would still be
    // counted as active.
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterListClient::kPoolType), 0);
}

}  // namespace

namespace {

// ---- Members and subscribers ----

class ListMembers : public ListScreens {
protected:
    // The list with the lowest id that the user owns, as id and slug, or 0 and an empty slug when
    // there is none.
    std::pair<int64_t, std::string> firstListOf(int64_t owner) {
        auto rows = server().store().rows("SELECT id, slug FROM lists WHERE owner = ? ORDER BY id LIMIT 1", {owner});
        return rows.empty() ? std::pair<int64_t, std::string>{0, ""} : std::pair<int64_t, std::string>{std::stoll(rows[0][0]), rows[0][1]};
    }
    int64_t memberCount(int64_t list) { return scalar("SELECT COUNT(*) FROM list_members WHERE list_id = ?", {list}); }
};

TEST_F(ListMembers, OwnListRemovesAMemberAtOnceAndOnTheServer) {
    auto [list, slug] = firstListOf(alice);
    // More than one member, so the list still has someone in it after the removal.
    ASSERT_GT(memberCount(list), 1);
    auto screen = QMBRListMembersViewController::init("alice", std::to_string(list), slug);
    show(screen);
    ASSERT_TRUE(until([&] { return !screen->paging(); }));
    EXPECT_TRUE(screen->myList());
    EXPECT_EQ(screen->title(), "List Members");
    // A copy of the list as loaded. It supplies the size to compare with and the id of the removed
    // member once the screen has dropped the row.
    const auto before = screen->users();
    ASSERT_EQ(int64_t(before.size()), memberCount(list));
    auto& table = *screen->tableView();
    ASSERT_TRUE(table.beginSwipeEditingRowAtIndexPath({0, 0}));
    ASSERT_TRUE(table.performRowAction("Delete"));
    // Checked before the request is waited for: the row goes at the tap. The same check at the end
    // shows that the server's answer neither restores the member nor removes a second one.
    EXPECT_EQ(screen->users().size(), before.size() - 1);
    ASSERT_TRUE(listsIdle());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM list_members WHERE list_id = ? AND user_id = ?",
                     {list, std::stoll(before[0]->user_id())}),
              0);
    EXPECT_EQ(screen->users().size(), before.size() - 1);
}

TEST_F(ListMembers, FailedRemovalPutsTheMemberBack) {
    auto [list, slug] = firstListOf(alice);
    auto screen = QMBRListMembersViewController::init("alice", std::to_string(list), slug);
    show(screen);
    ASSERT_TRUE(until([&] { return !screen->paging(); }));
    const auto before = screen->users();
    ASSERT_FALSE(before.empty());
    sandbox::Fault refuse;
    refuse.path = "/1.1/lists/members/destroy.json";
    refuse.status = 500;
    refuse.times = 1;
    server().faults().add(refuse);
    screen->editMode();
    // Commits the deletion directly, the call a table makes on its delegate, in place of the swipe
    // used in the test above.
    screen->tableViewCommitEditingStyleForRowAtIndexPath(*screen->tableView(), kit::TableViewCellEditingStyle::Delete,
                                                         {0, 0});
    EXPECT_EQ(screen->users().size(), before.size() - 1);
    ASSERT_TRUE(listsIdle());
    // Compares the whole vector, so the member has to return as the same object and at its old
    // place, the first.
    EXPECT_EQ(screen->users(), before);
    ASSERT_EQ(toasts->errors.size(), 1u);
}

TEST_F(ListMembers, AnotherUsersListEditsWithoutDeleteAndSubscribersNever) {
    auto bob = server().store().userByName("bob");
    auto [list, slug] = firstListOf(bob->id);
    auto screen = QMBRListMembersViewController::init("bob", std::to_string(list), slug);
    show(screen);
    ASSERT_TRUE(until([&] { return !screen->paging(); }));
    EXPECT_FALSE(screen->myList());
    screen->editMode();
    EXPECT_TRUE(screen->tableView()->isEditing());
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->systemItem(), kit::BarButtonSystemItem::Done);
    // Edit mode itself still turns on for a list of bob's; what guards his members is that the row
    // offers no delete style.
    EXPECT_EQ(screen->tableViewEditingStyleForRowAtIndexPath(*screen->tableView(), {0, 0}),
              kit::TableViewCellEditingStyle::None);
    screen->doneMode();
    EXPECT_FALSE(screen->tableView()->isEditing());

    auto subscribers = QMBRListSubscribersViewController::init("alice", std::to_string(firstListOf(alice).first));
    show(subscribers);
    ASSERT_TRUE(until([&] { return !subscribers->paging(); }));
    EXPECT_EQ(subscribers->title(), "List Subscribers");
    // The loaded users are counted against the store, for the same list of alice's that the screen
    // was opened with.
    EXPECT_EQ(int64_t(subscribers->users().size()),
              scalar("SELECT COUNT(*) FROM list_subscribers WHERE list_id = ?", {firstListOf(alice).first}));
}

}  // namespace
