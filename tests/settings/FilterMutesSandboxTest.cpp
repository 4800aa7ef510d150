// The mute filters and Twitter's mutes, against the sandbox: a user filter mutes at Twitter and
// its deletion unmutes, the account's Twitter mutes are imported at most every 900 seconds, and
// "Block Default Avatars" reaches the push server.
#include <gtest/gtest.h>

#include <set>

#include "kit/foundation/Sqlite.h"
#include "kit/testing/ViewDriver.h"
#include "model/QMBRDatabase.h"
#include "settings/QMBRFilterCreateViewController.h"
#include "settings/QMBRFilterViewController.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/InProcessSandbox.h"

namespace {

// Checks the mute filters end to end, with an in-process sandbox in the place of Twitter and the
// push server. Filters are added and deleted through the screen's own rows and alerts, and the
// outcome is read from the globalfilter table, the sandbox's mutes and its record of push
// requests. Requests run in the background, so waitForIdleClients() has to come before any of
// these is read. Local rows belong to account "7", while the sandbox knows alice by the id in me.
// Users are returned as a multiset, so a name imported twice would show.
std::multiset<std::string> filterUsers() {
    std::multiset<std::string> out;
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    // Rows without a user, such as keyword filters, are left out; a NULL user drops out as well,
    // since NULL != '' is not true in SQL. A database that does not open gives an empty set.
    auto st = db ? db->prepare("SELECT user FROM globalfilter WHERE accountid = '7' AND user != ''") : std::nullopt;
    while (st && st->step() == kit::sqlite::Statement::Step::Row) out.insert(st->text(0));
    return out;
}

// Writes straight to the table, without the screen and without a request to Twitter. A failed
// ASSERT ends only this helper, and the calling test goes on.
void addFilterRow(const std::string& user) {
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    ASSERT_TRUE(db);
    auto st = db->prepare("INSERT INTO globalfilter (accountid, user) VALUES ('7', ?)");
    ASSERT_TRUE(st);
    st->bind(1, user);
    ASSERT_TRUE(st->run());
}

}  // namespace

class FilterMutes : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The fraction is there on purpose: the import has to store its time in whole seconds, so
        // muteLastSync is later expected to be 1'767'225'600.
        clock.setNow(1'767'225'600.3);
        ASSERT_TRUE(m_sandbox.start()) << m_sandbox.error();
        me = m_sandbox.signIn("alice").userId;
        defaults().setObject(kit::Value(std::string("7")), "accountId");
        // The filter table has to exist before a test or the import writes rows into it.
        QMBRDatabase::createEditableCopyOfDatabaseIfNeeded();
        ASSERT_TRUE(QMBRDatabase::checkFilterTableExists());
    }
    void TearDown() override {
        // The order matters: requests finish while the sandbox can still answer, then the screens
        // go, and only then does the server stop.
        corvana::testing::InProcessSandbox::waitForIdleClients();
        window->setRootViewController(nullptr);
        m_sandbox.stop();
        QMBRAccount::resetSharedInstance();
        SettingsTest::TearDown();
    }
    // The screen names alice mutes at the sandbox.
    std::set<std::string> mutedAtTwitter() {
        std::set<std::string> out;
        // A row in mutes reads "src mutes dst", so alice's id selects the rows and the join turns
        // each dst into a screen name.
        for (const auto& row : m_sandbox.store().rows(
                 "SELECT u.screen_name FROM mutes m JOIN users u ON u.id = m.dst WHERE m.src = ?", {me}))
            out.insert(row[0]);
        return out;
    }
    void muteAtTwitter(const std::string& name) {
        // Goes into the store directly, so no request is made. The name has to be one of the
        // sandbox's users, as the lookup is dereferenced at once.
        m_sandbox.store().exec("INSERT INTO mutes(src, dst) VALUES(?, ?)", {me, m_sandbox.store().userByName(name)->id});
    }
    // The bodies of the requests the push server was sent to this path.
    std::vector<std::string> pushRequests(const std::string& path) {
        std::vector<std::string> out;
        // Ordered by id, so a test can tell which request was recorded first.
        for (const auto& row : m_sandbox.store().rows(
                 "SELECT body FROM recorded WHERE service = 'push' AND path = ? ORDER BY id", {path}))
            out.push_back(row[0]);
        return out;
    }
    // Takes the user's way: the last row, the kind in the alert, the text, then Done. The kind is
    // the title of the alert's action.
    void addFilter(const std::string& kind, const std::string& typed) {
        auto table = filters->tableView();
        // The row that adds a filter comes after the filters themselves. With three filters the
        // section has four rows, and this one is at index 3.
        table->userSelectRowAtIndexPath({0, table->numberOfRowsInSection(0) - 1});
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, kind));
        clock.advance(0);
        window->layoutIfNeeded();
        auto create = std::dynamic_pointer_cast<QMBRFilterCreateViewController>(nav->topViewController());
        ASSERT_TRUE(create);
        create->wordEntry()->setText(typed);
        // Done has to accept the text. The queue then runs and the window is laid out, so that the
        // next call finds the filter list as it now stands.
        ASSERT_TRUE(create->doneButton());
        clock.advance(0);
        window->layoutIfNeeded();
        ASSERT_TRUE(corvana::testing::InProcessSandbox::waitForIdleClients());
    }
    // Deletes the first row with this text and no other, so two filters that read "carol" take two
    // calls.
    void deleteRowShowing(const std::string& text) {
        auto table = filters->tableView();
        // Stopping one short leaves out the last row, which adds filters and is not one itself.
        // The loop returns right after a deletion, because the rows below have moved up by one.
        for (int64_t row = 0; row + 1 < table->numberOfRowsInSection(0); ++row) {
            if (filters->tableViewCellForRowAtIndexPath(*table, {0, row})->textLabel()->text() != text) continue;
            filters->tableViewCommitEditingStyleForRowAtIndexPath(*table, kit::TableViewCellEditingStyle::Delete, {0, row});
            ASSERT_TRUE(corvana::testing::InProcessSandbox::waitForIdleClients());
            return;
        }
        FAIL() << "no filter row " << text;
    }
    // The switch belongs to its cell, so it is looked up afresh for each tap and not kept across
    // table changes.
    kit::Switch& switchAt(kit::IndexPath path) {
        window->layoutIfNeeded();
        auto sw = std::dynamic_pointer_cast<kit::Switch>(filters->tableView()->cellForRowAtIndexPath(path)->accessoryView());
        EXPECT_TRUE(sw);
        return *sw;
    }

    corvana::testing::InProcessSandbox m_sandbox;
    int64_t me = 0;
    // Null until a test makes the screen. addFilter(), deleteRowShowing() and switchAt() all need
    // it to be set and shown.
    std::shared_ptr<QMBRFilterViewController> filters;
};

TEST_F(FilterMutes, UserFilterMutesAtTwitterAndItsDeletionUnmutes) {
    filters = std::make_shared<QMBRFilterViewController>();
    show(filters);
    // The "@" stays in the row's text, which is why the deletion below looks for "@bob", but the
    // name muted at Twitter is "bob".
    addFilter("Mute User", "@bob");
    // Carol is also a user at the sandbox, so if either of these two filters were mistaken for a
    // user filter, she would turn up among the mutes.
    addFilter("Keyword or Phrase", "carol");
    addFilter("Mute App Source", "carol");
    EXPECT_EQ(mutedAtTwitter(), std::set<std::string>{"bob"});
    ASSERT_EQ(filters->filter().size(), 3u);

    deleteRowShowing("carol");  // a keyword filter: nothing at Twitter
    deleteRowShowing("carol");  // an application-source filter: nothing at Twitter
    EXPECT_EQ(mutedAtTwitter(), std::set<std::string>{"bob"});
    deleteRowShowing("@bob");
    EXPECT_TRUE(mutedAtTwitter().empty());
    EXPECT_TRUE(filters->filter().empty());
}

TEST_F(FilterMutes, ImportAddsTheFirstPageOfMutesTheAccountHasNoExactRowFor) {
    // 22 mutes, oldest first; the first page holds the 20 newest.
    auto others = m_sandbox.store().rows("SELECT screen_name FROM users WHERE id != ? ORDER BY id LIMIT 22", {me});
    ASSERT_EQ(others.size(), 22u);
    // Muted in id order, so the last of the 22 is the newest. The first page then holds indexes 2
    // to 21, and indexes 0 and 1 fall on the second.
    for (const auto& row : others) muteAtTwitter(row[0]);
    const std::string newest = others.back()[0], second = others[others.size() - 2][0];
    addFilterRow(newest);  // the same name: not added again
    std::string shouted = second;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    addFilterRow(shouted);  // another case is another name

    // The import is static and needs no screen, so its result is read from the database.
    QMBRFilterViewController::importMutesFromTwitter();
    ASSERT_TRUE(corvana::testing::InProcessSandbox::waitForIdleClients());

    const auto rows = filterUsers();
    EXPECT_EQ(rows.count(newest), 1u);
    EXPECT_EQ(rows.count(second), 1u);
    EXPECT_EQ(rows.count(shouted), 1u);
    EXPECT_EQ(rows.count(others[2][0]), 1u);  // the oldest on the first page
    EXPECT_EQ(rows.count(others[1][0]), 0u);  // on the second page, never asked for
    EXPECT_EQ(rows.count(others[0][0]), 0u);
    // Two rows were put in by hand. Of the 20 names on the page one was already there in the same
    // spelling, so 19 are added: 2 + 19 = 21.
    EXPECT_EQ(rows.size(), 21u);
    // Imported rows never expire and are plain user filters.
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    auto st = db->prepare("SELECT COUNT(*) FROM globalfilter WHERE expires IS NOT NULL OR regex != 0");
    ASSERT_TRUE(st && st->step() == kit::sqlite::Statement::Step::Row);
    EXPECT_EQ(st->int64(0), 0);
    EXPECT_EQ(defaults().objectForKey("muteLastSync").getDouble(), std::optional<double>(1'767'225'600));
}

TEST_F(FilterMutes, ImportRunsAtMostOnceEvery900SecondsFailedOnesIncluded) {
    // Waits even when the import is expected to be skipped, so that a request made by mistake
    // would have done its work before the check. The ASSERT leaves the lambda only, not the test.
    auto importOnce = [&] {
        QMBRFilterViewController::importMutesFromTwitter();
        ASSERT_TRUE(corvana::testing::InProcessSandbox::waitForIdleClients());
    };
    // A failed import: the service refuses, and the time is still taken.
    m_sandbox.signIn("alice");
    // The client still believes it is signed in, but the server no longer knows its token and
    // refuses the request.
    m_sandbox.store().exec("DELETE FROM tokens");
    muteAtTwitter("bob");
    importOnce();
    EXPECT_TRUE(filterUsers().empty());
    // With a valid token again, only the time of the failed import can hold the next one back.
    m_sandbox.signIn("alice");

    struct Step {
        double after;
        const char* mute;
        bool imported;
    };
    // Each time counts from the step before. After the failed import at 0, a try at 0 and one at
    // exactly 900 are skipped, and the one at 901 brings bob in and restarts the wait. At 961 only
    // 60 seconds have passed; at 1861 it is 960, so carol comes in.
    const Step steps[] = {{0, "bob", false}, {900, "bob", false}, {1, "bob", true},
                          {60, "carol", false}, {900, "carol", true}};
    for (const Step& s : steps) {
        clock.advance(s.after);
        // Bob has been muted at the sandbox since before the failed import.
        if (std::string(s.mute) != "bob") muteAtTwitter(s.mute);
        importOnce();
        EXPECT_EQ(filterUsers().count(s.mute), s.imported ? 1u : 0u) << s.mute << " after " << s.after;
    }
}

TEST_F(FilterMutes, BlockDefaultAvatarsReachesThePushServerOneRequestAtATime) {
    defaults().setObject(kit::Value(std::string("abc123")), "deviceToken");
    filters = std::make_shared<QMBRFilterViewController>();
    show(filters);
    ASSERT_TRUE(kit::testing::tap(switchAt({2, 1})));  // on
    EXPECT_TRUE(filters->isSyncing());
    // This tap comes before anything waits for the first request. The change has to be kept and
    // sent afterwards, which makes two requests, "on" and then "off".
    ASSERT_TRUE(kit::testing::tap(switchAt({2, 1})));  // off again while the first is out
    ASSERT_TRUE(corvana::testing::InProcessSandbox::waitForIdleClients());
    auto sent = pushRequests("/regprefs.php");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("&bda=1"), std::string::npos) << sent[0];
    // The server ends with what the user left.
    EXPECT_NE(sent[1].find("&bda=0"), std::string::npos) << sent[1];
    EXPECT_FALSE(filters->isSyncing());

    ASSERT_TRUE(kit::testing::tap(switchAt({2, 0})));  // "Hide Retweets" is not the push server's
    ASSERT_TRUE(corvana::testing::InProcessSandbox::waitForIdleClients());
    EXPECT_EQ(pushRequests("/regprefs.php").size(), 2u);

    // Without a device token there is nothing to update, and nothing stays pending.
    defaults().removeObjectForKey("deviceToken");
    ASSERT_TRUE(kit::testing::tap(switchAt({2, 1})));
    EXPECT_FALSE(filters->isSyncing());
    defaults().setObject(kit::Value(std::string("abc123")), "deviceToken");
    // The tap without a token left nothing waiting, so this one adds exactly one request to the
    // two before: three, not four.
    ASSERT_TRUE(kit::testing::tap(switchAt({2, 1})));
    ASSERT_TRUE(corvana::testing::InProcessSandbox::waitForIdleClients());
    EXPECT_EQ(pushRequests("/regprefs.php").size(), 3u);

    // A change while the screen is hidden is not this screen's to send.
    nav->pushViewController(std::make_shared<kit::ViewController>(), false);
    clock.advance(0);
    kit::Switch& hidden = switchAt({2, 1});
    // The change is made in code and handed to setSwitch() directly, in place of a tap, because
    // another screen now lies on top.
    hidden.setOn(!hidden.isOn());
    filters->setSwitch(hidden);
    // Nothing should be on its way, but the wait gives a request sent by mistake the time to be
    // recorded before the count.
    ASSERT_TRUE(corvana::testing::InProcessSandbox::waitForIdleClients());
    EXPECT_EQ(pushRequests("/regprefs.php").size(), 3u);
}
