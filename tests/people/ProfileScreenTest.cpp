/*
 * Drives the profile screen against a sandboxed Twitter, signed in as alice, and checks both what
 * the screen shows and what an action leaves behind in the sandbox's store, the local database,
 * the user defaults or the colour file. A test opens a profile by name or from a tweet, waits
 * until it is loaded, and then acts through rows, buttons, menus and pickers. Requests finish
 * later than the call that starts them, so the tests wait for idle clients, often together with
 * the expected state, before they assert. Screens that the profile opens are found on the
 * navigation stack, as a presented popover, or in the record kept by CorvanaScreenFactory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Sqlite.h"
#include "kit/system/FileChooser.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRStatus.h"
#include "people/PeopleScreens.h"
#include "people/QMBRProfileMediaGrid.h"
#include "people/QMBRUserEditViewController.h"
#include "people/QMBRUserListViewController.h"
#include "people/QMBRListSubscribeUserViewController.h"
#include "people/QMBRListViewController.h"
#include "model/QMBRList.h"
#include "net/QMBRTwitterListClient.h"
#include "tools/sandbox/Faults.h"
#include "tests/people/ProfileTestSupport.h"

using namespace corvana::testing;

namespace {

class Profile : public ProfileSandboxTest {
protected:
    // A missing item gives an empty title, so a comparison fails with a readable message and no
    // null pointer is followed.
    std::string rightItemTitle(QMBRUserViewController& s) {
        auto item = s.navigationItem().rightBarButtonItem();
        return item ? item->displayTitle() : std::string();
    }
    // Asks the screen itself, as the table's data source, so the answer reflects the current user
    // without a reload of the table.
    int64_t rows(QMBRUserViewController& s, int64_t section) {
        return s.tableViewNumberOfRowsInSection(*s.tv(), section);
    }
    // Dave's profile loaded, with alice not following him and the button saying so.
    void showNotFollowed(const std::shared_ptr<QMBRUserViewController>& s) {
        // An ASSERT in a helper returns from the helper only. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
        ASSERT_TRUE(loaded(s));
        // If the relationship already exists it is removed through the button, so the tests that
        // use this start from the same state either way.
        if (follows("alice", "dave")) {
            s->friendshipButtonAction();
            ASSERT_TRUE(waitFor([&] { return idle() && !follows("alice", "dave"); }));
        }
        // The store changes before the screen has heard the answer, so the title is waited for
        // separately.
        ASSERT_TRUE(waitFor([&] { return idle() && s->followMain()->titleForState(kit::ControlState::Normal) == "Follow"; }));
    }
};

TEST_F(Profile, ByNameShowsHeaderRelationshipAndSections) {
    auto s = open("BOB");  // the name test ignores case
    ASSERT_TRUE(loaded(s));
    EXPECT_EQ(s->title(), "@bob");
    EXPECT_EQ(s->textName()->text(), "Bob");
    EXPECT_EQ(s->textScreenName()->text(), "@bob");
    EXPECT_NE(s->userNumber()->text().find("User number"), std::string::npos);
    EXPECT_FALSE(s->overlay()->isShown());

    // The expected relationship is read from the store, so the test holds whichever way the two
    // users start out.
    const bool followsMe = follows("bob", "alice"), iFollow = follows("alice", "bob");
    EXPECT_EQ(s->followsMessage(), std::optional<std::string>(followsMe ? " Follows you" : " Not following"));
    EXPECT_EQ(s->relationshipLabel()->text(), *s->followsMessage());
    // The label is sized to its text: 85 for " Follows you" and 93 for " Not following".
    EXPECT_DOUBLE_EQ(s->relationshipLabel()->frame().size.width, followsMe ? 85 : 93);
    EXPECT_EQ(s->followMain()->titleForState(kit::ControlState::Normal), iFollow ? "Unfollow" : "Follow");
    EXPECT_TRUE(s->followMain()->isEnabled());
    EXPECT_EQ(rightItemTitle(*s), "Mute");

    // The six sections.
    EXPECT_EQ(s->numberOfSectionsInTableView(*s->tv()), 6);
    const auto& user = *s->userInfo();
    // The details section has a row only for a field that is filled in, so it can have 0, 1 or 2
    // rows.
    EXPECT_EQ(rows(*s, 0), int64_t(!user.location().empty()) + int64_t(!user.url().empty()));
    EXPECT_EQ(rows(*s, 1), 2);
    // One fixed row comes first, followed by at most four statuses: a timeline of 2 gives 3 rows,
    // and one of 20 gives 5.
    EXPECT_EQ(rows(*s, 2), 1 + std::min<int64_t>(s->timeline()->count(), 4));
    // An empty timeline would satisfy the row count above and leave no status row for the cell
    // check below.
    EXPECT_GT(s->timeline()->count(), 0);
    EXPECT_EQ(rows(*s, 4), 2);
    EXPECT_EQ(rows(*s, 5), 3);
    EXPECT_EQ(s->rowTitle({5, 0}), "@bob's lists");
    EXPECT_EQ(s->rowTitle({5, 2}), "Add @bob to a list");
    EXPECT_EQ(s->tableViewTitleForHeaderInSection(*s->tv(), 2), "Recent statuses");
    EXPECT_EQ(s->tableViewTitleForFooterInSection(*s->tv(), 0), user.description());
    // The newest status in the first status row.
    auto first = s->timeline()->statusAtIndex(0);
    ASSERT_TRUE(first);
    auto cell = s->tableViewCellForRowAtIndexPath(*s->tv(), {2, 1});
    EXPECT_EQ(cell->className(), "QMBRStatusAltCell");
}

TEST_F(Profile, ByTweetShowsItsAuthorAndRowsOpenTheirScreens) {
    // The name passed to open is empty, so the user to load can only be taken from the tweet's
    // author.
    auto m = QMBRMessage::init();
    m->setScreenName("carol");
    m->setStatusId("1");
    auto s = open("", m);
    ASSERT_TRUE(loaded(s));
    EXPECT_EQ(s->userInfo()->screen_name(), "carol");
    ASSERT_TRUE(s->badgeView());  // carol is verified
    EXPECT_EQ(s->badgeView()->accessibilityLabel(), "Verified Account");
    EXPECT_DOUBLE_EQ(s->relationshipLabel()->frame().origin.x, 40);

    s->tv()->userSelectRowAtIndexPath({4, 0});
    settle();
    // Three screens are on the stack: the one below, the profile and the followers list just
    // pushed.
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    auto followers = std::dynamic_pointer_cast<QMBRUserListFollowersViewController>(nav->topViewController());
    ASSERT_TRUE(followers);
    EXPECT_EQ(followers->screenName(), "carol");
    nav->popViewControllerAnimated(false);
    // Lets the requests of the closed followers screen finish before the next rows are tapped.
    settleNetwork();

    // Both taps are recorded by the factory in order, so the mentions search is the last but one
    // entry and the tweet's detail the last. Counting from the end ignores anything recorded
    // earlier.
    s->tv()->userSelectRowAtIndexPath({1, 1});
    s->tv()->userSelectRowAtIndexPath({2, 1});
    ASSERT_GE(CorvanaScreenFactory::opened().size(), 2u);
    const auto& mentions = CorvanaScreenFactory::opened()[CorvanaScreenFactory::opened().size() - 2];
    EXPECT_EQ(mentions.kind, "search");
    EXPECT_EQ(mentions.params["query"].toString(), "@carol");
    const auto& detail = CorvanaScreenFactory::opened().back();
    EXPECT_EQ(detail.kind, "detail");
    auto shown = detail.params["message"].getObject<QMBRMessage>();
    ASSERT_TRUE(shown);
    auto newest = s->timeline()->statusAtIndex(0)->message();
    // For a retweet the detail must get the original message, and otherwise the tweet itself.
    // Pointers are compared, so an equal copy would not pass.
    EXPECT_EQ(shown, newest->rt() && !newest->rtStatusId().empty() ? newest->rt() : newest);
}

// The rows of the details and the entries of the avatar and Services menus each open their own page.
TEST_F(Profile, DetailRowsAndAvatarAndServicesEntriesOpenTheirOwnPages) {
    // Fixes the base address, so the expected statistics page is simply that base with "/users/"
    // and the name added.
    kit::deployment::setOverride("corvana.likesStatsBase", "https://stats.example");
    auto s = open("alice");  // the own profile: a tap on the avatar offers its menu
    ASSERT_TRUE(loaded(s));
    // The fields are set on the loaded user directly, which makes both detail rows exist whatever
    // the sandbox holds for alice. The table must be reloaded to pick them up.
    s->userInfo()->setLocation("Berlin");
    s->userInfo()->setUrl("https://alice.example");
    s->userInfo()->setProfile_image_url("https://pbs.example/alice_normal.png");
    s->tv()->reloadData();
    ASSERT_EQ(rows(*s, 0), 2);
    EXPECT_EQ(s->rowTitle({0, 0}), "location");
    EXPECT_EQ(s->rowTitle({0, 1}), "web");
    // Builds one action from a menu and an entry: open the menu, let it appear, choose the title.
    // The menu and the title are captured by value because the returned function runs after this
    // call has ended.
    auto entry = [&](std::function<void()> showMenu, std::string title) {
        return [this, showMenu, title] {
            showMenu();
            settle();
            ASSERT_TRUE(choose(title)) << title;
        };
    };
    auto avatar = [&] { s->iconButtonAction(); };
    auto services = [&] { s->showServicesMenu(nullptr); };
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string opened;  // kind, then the address or place it was given
    };
    // The avatar is viewed at full size, which means that "_normal" is dropped from its file name:
    // "alice_normal.png" becomes "alice.png".
    const Case cases[] = {
        {"location row", [&] { s->tv()->userSelectRowAtIndexPath({0, 0}); }, "location Berlin"},
        {"web row", [&] { s->tv()->userSelectRowAtIndexPath({0, 1}); }, "browser https://alice.example"},
        {"View Avatar", entry(avatar, "View Avatar"), "viewer https://pbs.example/alice.png"},
        {"View on Twitter", entry(services, "View on Twitter"), "browser " + s->twitterPageURL()},
        {"View Likes Statistics", entry(services, "View Likes Statistics"), "browser https://stats.example/users/alice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing the count before and after shows that an action opened exactly one page, not
        // merely that the last page looks right.
        const size_t before = CorvanaScreenFactory::opened().size();
        c.act();
        settle();
        const auto& opened = CorvanaScreenFactory::opened();
        ASSERT_EQ(opened.size(), before + 1);
        const auto& last = opened.back();
        // A page is given either an address or a place, so joining both yields the one that is
        // set, as in "location Berlin".
        EXPECT_EQ(last.kind + " " + last.params["url"].toString() + last.params["location"].toString(), c.opened);
    }
}

TEST_F(Profile, OwnProfileSaysItsYouWithTheEditItemAndNoFollowButton) {
    auto s = open("alice");
    ASSERT_TRUE(loaded(s));
    EXPECT_EQ(s->relationshipLabel()->text(), " It's you");
    EXPECT_DOUBLE_EQ(s->relationshipLabel()->frame().size.width, 55);
    // The button keeps its loading title on the own profile and stays disabled, so it cannot be
    // used to follow oneself.
    EXPECT_EQ(s->followMain()->titleForState(kit::ControlState::Normal), "Loading...");
    EXPECT_FALSE(s->followMain()->isEnabled());
    auto item = s->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->displayTitle(), "Edit");
    // Opened by name: reply, message and block stay enabled.
    ASSERT_EQ(s->barButtons().size(), 5u);
    // The label is printed on failure, since an index would not say which button was disabled.
    for (const auto& b : s->barButtons()) EXPECT_TRUE(b->isEnabled()) << b->accessibilityLabel();
}

TEST_F(Profile, FollowAndUnfollowSendTheirRequestsAndTheButtonFollowsTheRelationship) {
    auto s = open("dave");
    ASSERT_NO_FATAL_FAILURE(showNotFollowed(s));
    s->friendshipButtonAction();
    // Checked straight after the click, without waiting: the screen takes on the new relationship
    // before the server answers.
    EXPECT_TRUE(s->friendshipExists());
    // The title and the idle clients are waited for together, and only then is the store asked
    // whether the follow arrived.
    ASSERT_TRUE(waitFor([&] { return idle() && s->followMain()->titleForState(kit::ControlState::Normal) == "Unfollow"; }));
    EXPECT_TRUE(follows("alice", "dave"));
    EXPECT_EQ(s->followColorType(), 5);

    s->friendshipButtonAction();
    ASSERT_TRUE(waitFor([&] { return idle() && s->followMain()->titleForState(kit::ControlState::Normal) == "Follow"; }));
    EXPECT_FALSE(follows("alice", "dave"));
    EXPECT_TRUE(toasts->errors.empty());
}

TEST_F(Profile, AFollowAnsweredAfterTheProfileReloadStillTurnsTheButtonToUnfollow) {
    auto s = open("dave");
    ASSERT_NO_FATAL_FAILURE(showNotFollowed(s));
    // The profile and relationship asked for at the click are answered before the follow is made.
    for (const char* path : {"/1.1/friendships/create.json", "/1.1/friendships/destroy.json"}) {
        // The delays are added after the preparation, so an unfollow made there is not slowed.
        // Only the two POST requests wait 0.6 seconds; the reload's GET requests are answered at
        // normal speed.
        sandbox::Fault slow;
        slow.method = "POST";
        slow.path = path;
        slow.delaySeconds = 0.6;
        sb->faults().add(slow);
    }
    s->friendshipButtonAction();
    // The reload still reports the old relationship while the follow is pending. Once everything
    // is idle the later answer must have won, or the button would be stuck on "Follow".
    ASSERT_TRUE(waitFor([&] { return idle() && follows("alice", "dave"); }));
    EXPECT_EQ(s->followMain()->titleForState(kit::ControlState::Normal), "Unfollow");
    EXPECT_TRUE(s->friendshipExists());
    // The same race in the other direction: the reload still says that dave is followed while the
    // unfollow is on its way.
    s->friendshipButtonAction();
    ASSERT_TRUE(waitFor([&] { return idle() && !follows("alice", "dave"); }));
    EXPECT_EQ(s->followMain()->titleForState(kit::ControlState::Normal), "Follow");
    EXPECT_FALSE(s->friendshipExists());
}

TEST_F(Profile, LongPressFollowsAsTheChosenAccountWithItsOwnToken) {
    // A second account with its own token is needed, since the long press offers a choice between
    // the stored accounts.
    const auto carolsToken = sandbox::issueAccessToken(*sb, userId("carol"));
    ASSERT_TRUE(QMBRDatabase::insertAccount("carol", {carolsToken.key, carolsToken.secret}));
    // Someone neither account follows yet.
    sb->store().exec("DELETE FROM follows WHERE dst = ? AND src IN (?, ?)", {userId("erin"), userId("alice"), userId("carol")});
    auto s = open("erin");
    ASSERT_TRUE(loaded(s));

    ASSERT_EQ(s->followMain()->titleForState(kit::ControlState::Normal), "Follow");
    // The press is held on the test's clock, so 0.9 seconds pass without a real wait.
    ASSERT_TRUE(kit::testing::longPress(*s->followMain(), clock, 0.9));
    settle();
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"@alice", "@carol"}));
    ASSERT_TRUE(choose("@carol"));
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    // The follow must be stored for carol and not for alice, which shows that the request was
    // signed with the chosen account's token and not with that of the signed-in account.
    EXPECT_TRUE(follows("carol", "erin"));
    EXPECT_FALSE(follows("alice", "erin"));
}

TEST_F(Profile, ALongPressOnUnfollowDoesNothing) {
    auto s = open("frank");
    ASSERT_TRUE(loaded(s));
    // The button has to read "Unfollow" before the long press, so frank is followed first if he is
    // not yet.
    if (!follows("alice", "frank")) {
        s->friendshipButtonAction();
        ASSERT_TRUE(waitFor([&] { return idle() && s->followMain()->titleForState(kit::ControlState::Normal) == "Unfollow"; }));
    }
    ASSERT_TRUE(kit::testing::longPress(*s->followMain(), clock, 0.9));
    settle();
    // No account list may appear here, unlike after the long press on "Follow" in the test before.
    EXPECT_FALSE(alert());
}

TEST_F(Profile, MuteWritesTheFilterRowWithItsExpiryAndUnmuteDeletesExactlyThatName) {
    // A name with "_", which a LIKE pattern would take for any letter.
    sb->store().exec("UPDATE users SET screen_name = 'gr_ce' WHERE screen_name = 'grace'");
    auto s = open("gr_ce");
    ASSERT_TRUE(loaded(s));
    auto& d = kit::UserDefaults::standardUserDefaults();
    // With all four scopes off, a mute would have no effect on any timeline, so muting has to turn
    // the filter on itself. The master switch is cleared as well, to make that change visible.
    for (const char* key : {"useFilter", "filterHome", "filterMention", "filterList", "filterDM"}) d.setBool(false, key);
    clock.advance(0.6);  // the expiry counts from the nearest whole second
    // Rounded in the same way as the stored expiry. From a whole second, the 0.6 added above
    // rounds up, where cutting off the fraction would give one second less.
    const double now = std::round(kit::Clock::current().now());

    s->muteUser();
    settle();
    EXPECT_EQ(alert()->title(), "How long would you like to mute @gr_ce for");
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"1 Day", "1 Week", "1 Month", "Forever", "Cancel"}));
    ASSERT_TRUE(choose("1 Month"));
    // Waits for the mute to reach Twitter's side; the local filter row is a separate record and is
    // checked further down.
    ASSERT_TRUE(waitFor([&] { return idle() && inTable("mutes", "alice", "gr_ce"); }));
    EXPECT_EQ(rightItemTitle(*s), "Unmute");
    ASSERT_FALSE(toasts->infos.empty());
    EXPECT_EQ(toasts->infos.back(), (std::pair<std::string, std::string>{"Mute", "gr_ce will be muted for 1 month"}));
    EXPECT_TRUE(d.boolForKey("useFilter"));

    // Lists the muted names in the order in which they were inserted, through a connection of its
    // own that closes on return.
    auto rowsOf = [] {
        std::vector<std::string> out;
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        auto st = db->prepare("SELECT user FROM globalfilter ORDER BY rowid");
        while (st && st->step() == kit::sqlite::Statement::Step::Row) out.push_back(st->text(0));
        return out;
    };
    {
        // The block ends the life of the connection and its statements before the screen deletes
        // from the same table.
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        ASSERT_TRUE(db);
        auto st = db->prepare("SELECT accountid, user, expires FROM globalfilter");
        ASSERT_TRUE(st);
        ASSERT_EQ(st->step(), kit::sqlite::Statement::Step::Row);
        EXPECT_EQ(st->text(0), std::to_string(aliceAccount));
        EXPECT_EQ(st->text(1), "gr_ce");
        // The month is 2629743 seconds, about 30.4 days, counted from the rounded time.
        EXPECT_DOUBLE_EQ(st->real(2), now + 2629743);
        // Another user whose name the pattern would match, and this user's name in capitals.
        auto insert = db->prepare("INSERT INTO globalfilter (accountid, user) VALUES (?, 'grace'), (?, 'GR_CE')");
        insert->bind(1, std::to_string(aliceAccount)).bind(2, std::to_string(aliceAccount));
        ASSERT_EQ(insert->step(), kit::sqlite::Statement::Step::Done);
    }

    s->muteUser();  // the item now reads "Unmute"
    // The title changes back at once, before the request to Twitter has finished.
    EXPECT_EQ(rightItemTitle(*s), "Mute");
    ASSERT_TRUE(waitFor([&] { return idle() && !inTable("mutes", "alice", "gr_ce"); }));
    // Both "gr_ce" and "GR_CE" are gone while "grace" stays: letter case is ignored in the
    // deletion, but "_" matches only itself.
    EXPECT_EQ(rowsOf(), (std::vector<std::string>{"grace"}));
}

TEST_F(Profile, MuteForeverStoresNoExpiryAndOnlyTheDmScopeIsLeftAlone) {
    auto s = open("heidi");
    ASSERT_TRUE(loaded(s));
    auto& d = kit::UserDefaults::standardUserDefaults();
    // In the test above all four scopes were off and muting turned the filter on. Here filterDM
    // alone is on, and the master switch has to stay off.
    for (const char* key : {"useFilter", "filterHome", "filterMention", "filterList"}) d.setBool(false, key);
    d.setBool(true, "filterDM");
    // Calls the step behind the menu directly; "f" stands for the "Forever" choice.
    s->muteUserLength("heidi", "f");
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_FALSE(d.boolForKey("useFilter"));
    EXPECT_EQ(toasts->infos.back().second, "heidi will be muted until removed");
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    // The comparison is done in SQL, so a missing expiry reads as 1. Fetching the column as a
    // number could not tell a missing value from a stored 0.
    auto st = db->prepare("SELECT expires IS NULL FROM globalfilter WHERE user = 'heidi'");
    ASSERT_TRUE(st);
    ASSERT_EQ(st->step(), kit::sqlite::Statement::Step::Row);
    EXPECT_EQ(st->int64(0), 1);
}

TEST_F(Profile, MuteWithoutADatabaseStillMutesOnTwitterAndSaysItWasNotSaved) {
    auto s = open("ivan");
    ASSERT_TRUE(loaded(s));
    // The database is taken away only after the profile has loaded, so it is the mute alone that
    // meets the failure.
    std::filesystem::remove(QMBRDatabase::path());
    std::filesystem::create_directory(QMBRDatabase::path());  // in the way: it cannot be opened
    s->muteUserLength("ivan", "d");
    ASSERT_TRUE(waitFor([&] { return idle() && inTable("mutes", "alice", "ivan"); }));
    // The usual notice that the user will be muted for a time must not appear, since no filter row
    // was written.
    EXPECT_TRUE(toasts->infos.empty());
    // ivan's tweets are protected from alice: the service's refusal of his timeline is told too.
    std::vector<std::string> titles;
    for (const auto& e : toasts->errors) titles.push_back(e.first);
    // The order is part of the check: the timeline's refusal comes with the load, before the mute
    // is tried.
    EXPECT_EQ(titles, (std::vector<std::string>{"Not authorized", "Mute"}));
    // The mute on Twitter went through, so the item offers to undo it even though nothing was
    // stored locally.
    EXPECT_EQ(rightItemTitle(*s), "Unmute");
}

TEST_F(Profile, BlockMenuBlocksReportsAndTogglesRetweetsAndMuffles) {
    auto s = open("judy");
    ASSERT_TRUE(loaded(s));
    s->showBlockMenu(nullptr);
    settle();
    EXPECT_EQ(alert()->title(), "Block/Mute Settings");
    // Read before anything is changed, because the menu entry's title and the final check both
    // depend on the starting value.
    const bool retweets = s->retweetsEnabled();
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Block", "Muffle", retweets ? "Disable Retweets" : "Enable Retweets",
                                                        "Report for Spam", "Cancel"}));
    ASSERT_TRUE(choose("Block"));
    // Waits for the flag on the screen as well as for idle clients, as the next menu takes its
    // first entry from it.
    ASSERT_TRUE(waitFor([&] { return idle() && s->isBlocked(); }));
    EXPECT_TRUE(inTable("blocks", "alice", "judy"));

    s->showBlockMenu(nullptr);
    settle();
    EXPECT_EQ(alertTitles().front(), "Unblock");
    ASSERT_TRUE(choose("Muffle"));
    EXPECT_EQ(alert()->title(), "Muffle user");
    ASSERT_TRUE(choose("OK"));
    // Muffling is a local setting that takes effect with the OK, so there is no request to wait
    // for.
    EXPECT_TRUE(s->isUserMuffled());
    s->muffleUser();  // a muffled user is unmuffled, never listed twice
    choose("OK");
    EXPECT_FALSE(s->isUserMuffled());

    s->showBlockMenu(nullptr);
    settle();
    // The entry is chosen by the state read at the start, so this also shows that blocking and
    // muffling left the retweet setting alone.
    ASSERT_TRUE(choose(retweets ? "Disable Retweets" : "Enable Retweets"));
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(s->retweetsEnabled(), !retweets);

    s->showBlockMenu(nullptr);
    settle();
    ASSERT_TRUE(choose("Report for Spam"));
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    // The sandbox records the report under the service's name with the screen name as its body, so
    // this finds exactly the report about judy.
    EXPECT_FALSE(sb->store().rows("SELECT 1 FROM recorded WHERE service = 'report_spam' AND body = 'judy'").empty());
    EXPECT_TRUE(toasts->errors.empty());
}

TEST_F(Profile, StatusRowsTakeTheTimelineRowHeightAtTheTextSizeAndInlinePhotoSetting) {
    auto s = open("bob");
    ASSERT_TRUE(loaded(s));
    auto& d = kit::UserDefaults::standardUserDefaults();
    // The height of the first status row once `message` is the newest status, under the settings.
    auto heightOf = [&](const std::string& text, bool photo, int64_t textSize, int64_t inlinePhotos) {
        // Each call puts a new message at the top of the timeline, so row 1 of the section is the
        // message just made.
        auto m = QMBRMessage::init();
        m->setStatusId("99999999999999999");
        m->setScreenName("bob");
        m->setText(text);
        m->setTextDisplay(text);
        if (photo) m->setMedia({"https://img.example/p.jpg"});
        s->timeline()->insertStatusToSortedTimelineAtTop(QMBRStatus::initWithMessage(m));
        // Writing the defaults is not enough: the configuration has to be reloaded before the row
        // height follows the new values.
        d.setInteger(textSize, "fontSize");
        d.setInteger(inlinePhotos, "inlinePhotosint");
        QMBRConfiguration::instance().reload();
        return *s->tableViewHeightForRowAtIndexPath(*s->tv(), {2, 1});
    };
    // A one-line tweet at the smallest text takes the row's floor; larger text makes it taller.
    EXPECT_EQ(heightOf("hi", false, 0, 0), 60);
    EXPECT_GT(heightOf("hi", false, 7, 0), 60);
    // A long text grows with the text size.
    std::string longText;
    // Forty copies of 31 characters make 1240 characters, enough to wrap over many lines at either
    // text size.
    for (int i = 0; i < 40; ++i) longText += "words that wrap across the row ";
    // Each call sets its own text size, so it does not matter which side of the comparison is
    // evaluated first.
    EXPECT_GT(heightOf(longText, false, 7, 0), heightOf(longText, false, 0, 0) + 40);
    // Photos beside the text (mode 1) make room for the thumbnail; photos under it (2 to 5) for the picture.
    EXPECT_EQ(heightOf("a photo", true, 2, 0), 60);
    // With the same text and text size, only the photo mode differs from the height of 60 above.
    // The thumbnail must therefore add at least 46.
    const double beside = heightOf("a photo", true, 2, 1);
    EXPECT_GE(beside, 106);
    EXPECT_GE(heightOf("a photo", true, 2, 2), beside + 100);
}

TEST_F(Profile, ColourGroupsArePickedOnTheColourPickerAndKeepOneRecordPerName) {
    auto s = open("mallory");
    ASSERT_TRUE(loaded(s));
    // The colours are archived in a file whose path the timeline class supplies, so the checks
    // below read the stored records and not the picker's state.
    const std::string file = QMBRTimeline::colorCategoriesFilePath();
    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setBool(false, "timelineHighlights");
    // The picker in its popover, starting from the user's colour (white while there is none).
    auto openPicker = [&]() -> std::shared_ptr<YLColorPicker> {
        // Returns null when nothing is presented, so the ASSERT at the call stops the test. The
        // checks inside are EXPECTs because an ASSERT cannot be used in a function that returns a
        // value.
        s->colorButtonAction(s->view().get());
        settle();
        auto nav = std::dynamic_pointer_cast<kit::NavigationController>(s->presentedViewController());
        if (!nav) return nullptr;
        EXPECT_EQ(nav->modalPresentationStyle(), kit::ModalPresentationStyle::Popover);
        EXPECT_EQ(nav->preferredContentSize(), kit::Size(320, 480));
        return std::dynamic_pointer_cast<YLColorPicker>(nav->topViewController());
    };
    auto picker = openPicker();
    ASSERT_TRUE(picker);
    // No colour is stored for mallory yet, so the picker starts from white.
    EXPECT_EQ(picker->color(), kit::Color::whiteColor());

    // Cancel closes the picker and writes nothing.
    picker->cancel();
    settle();
    EXPECT_FALSE(s->presentedViewController());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(d.boolForKey("timelineHighlights"));

    picker = openPicker();
    ASSERT_TRUE(picker);
    // Setting the colour only changes the picker; the record is written by choose.
    picker->setColor(kit::Color::rgb(1, 0, 0));
    picker->choose();
    settle();
    EXPECT_FALSE(s->presentedViewController());
    // Picking a colour also turns the highlights on, since the colour would not show in the
    // timeline without them.
    EXPECT_TRUE(d.boolForKey("timelineHighlights"));
    EXPECT_EQ(s->currentUserColor(), kit::Color::rgb(1, 0, 0));
    ASSERT_TRUE(picker = openPicker());
    EXPECT_EQ(picker->color(), kit::Color::rgb(1, 0, 0));

    // The same name in other letters changes the one record; the stored name keeps its case.
    auto colors = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRUserColors>(file);
    // The record is renamed in the file while the picker is already open. The next choice has to
    // read the file again and match without regard to case, or it would add a second record.
    colors[0]->setScreen_name("Mallory");
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(colors, file));
    picker->setColor(kit::Color::rgb(0, 0, 1));
    picker->choose();
    settle();
    colors = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRUserColors>(file);
    ASSERT_EQ(colors.size(), 1u);
    // The record keeps the name as stored, "Mallory", although the profile shows the name in small
    // letters.
    EXPECT_EQ(colors[0]->screen_name(), "Mallory");
    EXPECT_EQ(s->currentUserColor(), kit::Color::rgb(0, 0, 1));

    // Clear removes the record and leaves the highlight switch as it was.
    d.setBool(false, "timelineHighlights");
    ASSERT_TRUE(picker = openPicker());
    // The switch was turned off just before, so it would reveal a clear that goes through the same
    // steps as a choice.
    picker->clear();
    settle();
    EXPECT_FALSE(s->presentedViewController());
    EXPECT_TRUE(kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRUserColors>(file).empty());
    EXPECT_FALSE(d.boolForKey("timelineHighlights"));
}

TEST_F(Profile, AvatarUploadSendsThePickedPictureAndAVideoUploadsNothing) {
    // Stands in for the system's file dialog, so the test can answer it with a path.
    auto chooser = std::make_shared<kit::RecordingFileChooser>();
    kit::FileChooser::setShared(chooser);
    auto s = open("alice");
    ASSERT_TRUE(loaded(s));
    s->iconButtonAction();
    settle();
    EXPECT_EQ(alert()->title(), "User Avatar");
    ASSERT_TRUE(choose("Upload New Avatar"));
    ASSERT_TRUE(chooser->isOpen());

    // The header is built with an explicit length of 12, since its leading zero bytes would
    // otherwise end the string at once. The literal is split in two because the "f" after "\x18"
    // would be read as another hex digit.
    const std::string movie = home.path() + "/clip.mp4";
    { std::ofstream(movie) << std::string("\0\0\0\x18" "ftypmp42", 12); }
    ASSERT_TRUE(chooser->choose(movie));
    settle();
    // A file that is not a picture must leave no trace: no progress overlay and no photo waiting
    // to be sent.
    EXPECT_FALSE(s->overlay()->isShown());
    EXPECT_FALSE(s->selectedPhoto());

    auto picture = kit::Image::blank(40, 40);
    const std::string png = home.path() + "/me.png";
    {
        // The stream is a temporary that closes at the end of its statement, so the file is
        // complete on disk before it is chosen.
        auto bytes = picture->pngData();
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Starts the upload directly this time; the way through the menu was covered by the first
    // attempt.
    s->uploadNewAvatar();
    ASSERT_TRUE(chooser->choose(png));
    // The overlay appears as soon as the file is chosen, before the request is answered.
    EXPECT_EQ(s->overlay()->text(), "Uploading avatar...");
    // The chosen photo is kept until the upload is over, so its absence marks the end together
    // with the idle clients.
    ASSERT_TRUE(waitFor([&] { return idle() && !s->selectedPhoto(); }));
    EXPECT_EQ(sb->store().scalar("SELECT value FROM service_state WHERE service = 'profile' AND user_id = ? AND key = 'avatar'",
                                 {userId("alice")}, 0),
              1);
    ASSERT_FALSE(toasts->successes.empty());
    EXPECT_TRUE(toasts->errors.empty());
    kit::FileChooser::setShared(nullptr);
}

TEST_F(Profile, EditorEnablesSaveWithinTheLimitsAndReloadsTheProfile) {
    auto s = open("alice");
    ASSERT_TRUE(loaded(s));
    s->editMode();
    settle();
    auto editor = std::dynamic_pointer_cast<QMBRUserEditViewController>(nav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), "Edit profile");
    // Nothing has been edited yet, so there is nothing to save.
    EXPECT_FALSE(editor->saveItem()->isEnabled());
    struct Case {
        std::string name, description;
        bool enabled;
    };
    // The limits are 20 units for the name and 160 for the description, each tried at the limit
    // and one above. The emoji is four bytes but two units, so with 18 letters it makes exactly 20
    // and passes, where a count of bytes would give 22 and refuse it.
    const Case cases[] = {
        {std::string(20, 'n'), "", true},
        {std::string(21, 'n'), "", false},
        {"Al", std::string(160, 'd'), true},
        {"Al", std::string(161, 'd'), false},
        {"\xF0\x9F\x98\x80" + std::string(18, 'n'), "", true},   // an emoji counts two units
        {"\xF0\x9F\x98\x80" + std::string(19, 'n'), "", false},
    };
    for (const auto& c : cases) {
        editor->nameTextView()->setText(c.name);
        editor->descriptionTextView()->setText(c.description);
        // Called by hand after the texts are set, so the state of the save item is worked out for
        // this case before it is checked.
        editor->inputChanged();
        EXPECT_EQ(editor->saveItem()->isEnabled(), c.enabled) << c.name.size() << " " << c.description.size();
    }
    editor->nameTextView()->setText("Alice Edited");
    // An empty address is allowed and does not hold back the save.
    editor->urlTextView()->setText("");
    editor->descriptionTextView()->setText("new words");
    editor->inputChanged();
    editor->saveButton();
    // Waits for the name on the profile behind the editor, which shows that the profile was loaded
    // again and not only that the request ended.
    ASSERT_TRUE(waitFor([&] { return idle() && s->userInfo()->name() == "Alice Edited"; }));
    EXPECT_EQ(toasts->successes.back(), (std::pair<std::string, std::string>{"Updated", "Your profile has been updated successfully."}));
    EXPECT_EQ(nav->topViewController(), s);
    EXPECT_EQ(s->textName()->text(), "Alice Edited");
}

TEST_F(Profile, RegisteredKindOpensTheProfile) {
    // The factory knows the "profile" kind only after this registration, so it comes before the
    // first make.
    corvanaRegisterProfileScreens();
    auto screen = std::dynamic_pointer_cast<QMBRUserViewController>(
        CorvanaScreenFactory::make("profile", kit::Value(kit::Value::Dictionary{{"screen_name", "bob"}})));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->chosenScreenName(), "bob");
    // Without a screen name there is nobody to show, and the factory gives no screen at all.
    EXPECT_FALSE(CorvanaScreenFactory::make("profile", kit::Value(kit::Value::Dictionary{})));
}

// The lists rows and the add-to-list row act on the shown user, through the app's own routes.
TEST_F(Profile, ListsRowsShowTheShownUsersListsAndAddTheShownUser) {
    corvanaRegisterListScreens();
    auto& store = sb->store();
    // Returns the new row's id as text, the form in which the lists on screen carry it. The
    // queries below turn it back into a number.
    auto addList = [&](int64_t owner, const std::string& slug) {
        store.exec("INSERT INTO lists(owner, slug, name, description, mode, created_at) VALUES(?,?,?,?,?,?)",
                   {owner, slug, slug, std::string("d"), std::string("public"), 0.0});
        return std::to_string(store.lastInsertId());
    };
    const int64_t bob = userId("bob");
    // The three lists differ in their relation to bob: he owns the first, is a member of carol's,
    // and is not yet on alice's.
    const std::string bobsOwn = addList(bob, "bobs-own");
    const std::string bobIsOn = addList(userId("carol"), "with-bob");
    store.exec("INSERT INTO list_members(list_id, user_id) VALUES(?, ?)", {std::stoll(bobIsOn), bob});
    const std::string alicesNew = addList(userId("alice"), "for-bob");
    // The list screens' requests run on clients of type 6, so these must be idle too before the
    // loaded lists are read.
    auto listsIdle = [&] {
        return waitFor([] { return idle() && QMBRHttpClientPool::sharedInstance().activeClientCountWithType(6) == 0; });
    };
    auto ids = [](const std::vector<std::shared_ptr<QMBRList>>& lists) {
        std::vector<std::string> out;
        for (const auto& l : lists) out.push_back(l->list_id());
        return out;
    };

    auto s = open("bob");
    ASSERT_TRUE(loaded(s));
    // Row 0 shows the lists bob owns and row 1 those he has been put on. Only the mentions flag
    // tells the two screens apart.
    for (int64_t row : {0, 1}) {
        SCOPED_TRACE(row);
        s->tv()->userSelectRowAtIndexPath({5, row});
        settle();
        auto lists = std::dynamic_pointer_cast<QMBRListViewController>(nav->topViewController());
        ASSERT_TRUE(lists) << "a user's lists screen, not the Lists section";
        EXPECT_EQ(lists->screenName(), "bob");
        EXPECT_EQ(lists->mentions(), row == 1);
        ASSERT_TRUE(listsIdle());
        const auto shown = ids(lists->lists());
        const std::string expected = row == 0 ? bobsOwn : bobIsOn;
        EXPECT_NE(std::find(shown.begin(), shown.end(), expected), shown.end());
        const std::string other = row == 0 ? bobIsOn : bobsOwn;
        // The other list must be missing, which shows that the two rows ask different questions
        // and do not both show everything.
        EXPECT_EQ(std::find(shown.begin(), shown.end(), other), shown.end());
        nav->popViewControllerAnimated(false);
        settle();
    }

    // The row is tapped where it shows, at the foot of the profile.
    s->tv()->scrollToRowAtIndexPath({5, 2}, kit::TableViewScrollPosition::Bottom, false);
    s->tv()->userSelectRowAtIndexPath({5, 2});
    settle();
    auto sheet = std::dynamic_pointer_cast<kit::NavigationController>(s->presentedViewController());
    ASSERT_TRUE(sheet);
    // A small popover pointing down at the row, not a sheet over the whole profile.
    EXPECT_EQ(sheet->modalPresentationStyle(), kit::ModalPresentationStyle::Popover);
    EXPECT_EQ(sheet->preferredContentSize(), kit::Size(320, 300));
    auto addRow = s->tv()->cellForRowAtIndexPath({5, 2});
    ASSERT_TRUE(addRow);
    // The popover holds its source view weakly, so it is locked for the comparison with the row's
    // content.
    EXPECT_EQ(sheet->popoverPresentation().sourceView.lock(), addRow->contentView());
    EXPECT_EQ(sheet->popoverPresentation().permittedArrowDirections, uint32_t(kit::PopoverArrowDown));
    auto picker = std::dynamic_pointer_cast<QMBRListSubscribeUserViewController>(sheet->topViewController());
    ASSERT_TRUE(picker);
    // The user to add is handed over by id alone; the name stays unset.
    EXPECT_EQ(picker->userId(), std::to_string(bob));
    EXPECT_FALSE(picker->userName());
    ASSERT_TRUE(listsIdle());
    const auto offered = ids(picker->lists());
    const auto at = std::find(offered.begin(), offered.end(), alicesNew);
    // Must stop the test when the list is missing, because the position found here becomes the row
    // to tap.
    ASSERT_NE(at, offered.end()) << "the signed-in account's lists are offered";
    picker->tableView()->userSelectRowAtIndexPath({0, int64_t(at - offered.begin())});
    ASSERT_TRUE(listsIdle());
    // Exactly one membership for bob, and none for alice in the check that follows: the row adds
    // the user being shown and not the signed-in account.
    EXPECT_EQ(store.scalar("SELECT COUNT(*) FROM list_members WHERE list_id = ? AND user_id = ?", {std::stoll(alicesNew), bob}), 1);
    EXPECT_EQ(store.scalar("SELECT COUNT(*) FROM list_members WHERE list_id = ? AND user_id = ?",
                           {std::stoll(alicesNew), userId("alice")}),
              0);
    settle();
    EXPECT_FALSE(s->presentedViewController()) << "the popover closes once bob is added";
}

}  // namespace
