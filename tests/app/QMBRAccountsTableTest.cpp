// The accounts table as the sign-in page and the account screens change it: a real database file
// in a fresh home, brought to the current schema by the launch checks.
#include <gtest/gtest.h>

#include "kit/foundation/Sqlite.h"
#include "kit/system/Keychain.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRDatabase.h"
#include "tests/support/TempHome.h"

namespace {

class AccountsTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt)); }

    // Runs a query with one text parameter and returns its first column. Without a row the result
    // is -1, which equals no count expected here, so a query that gives nothing cannot pass for a
    // count of 0.
    static int64_t count(const std::string& sql, const std::string& arg) {
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        auto st = db->prepare(sql);
        st->bind(1, arg);
        return st->step() == kit::sqlite::Statement::Step::Row ? st->int64(0) : -1;
    }
    // A failed ASSERT leaves only this helper: the test is marked as failed but carries on after
    // the call.
    static void exec(const std::string& sql) { ASSERT_TRUE(kit::sqlite::Database::open(QMBRDatabase::path())->exec(sql)); }

    // As a member it is constructed before SetUp runs, so the launch checks already find the fresh
    // home and create the database there.
    corvana::testing::TempHome home;
};

TEST_F(AccountsTable, InsertKeepsTheSecretInTheKeychainOnly) {
    auto id = QMBRAccountsTable::storeSignedIn("alice", "101", {"key-a", "secret-a"});
    ASSERT_TRUE(id);
    auto rows = QMBRAccountsTable::load();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, *id);
    EXPECT_EQ(rows[0].screenName, "alice");
    EXPECT_EQ(rows[0].tokenKey, "key-a");
    EXPECT_EQ(rows[0].userId, "101");
    // The row holds a reference made from its own id, such as "keychain:1" for row 1, and
    // resolveSecret turns that into the secret itself.
    EXPECT_EQ(rows[0].secretReference, "keychain:" + std::to_string(*id));
    EXPECT_EQ(QMBRDatabase::resolveSecret(rows[0].secretReference), "secret-a");
    // The pattern has wildcards on both sides, so the secret would also be found if it were stored
    // as a part of the key column.
    EXPECT_EQ(count("SELECT count(*) FROM accounts WHERE publickey LIKE '%' || ? || '%'", "secret-a"), 0);
}

// Signing in again never adds a second row: the stored one is matched and its token replaced.
TEST_F(AccountsTable, SigningInAgainUpdatesTheMatchingRow) {
    struct Case {
        const char* name;
        const char* storedName;
        const char* storedId;
        const char* newName;
        const char* newId;
    };
    // The user id decides when both sides have one, so a renamed account still matches. When
    // either the row or the reply lacks an id, the name is compared instead, ignoring case.
    const Case cases[] = {
        {"same user id, renamed", "alice", "101", "alice_new", "101"},
        {"name differs in case only", "Alice", "101", "alice", "101"},
        {"row without a user id, name ignoring case", "ALICE", "", "alice", "101"},
        {"reply without a user id", "alice", "101", "Alice", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table, so that the expected total of two rows, the
        // account and bob, holds every time.
        exec("DELETE FROM accounts");
        auto first = QMBRAccountsTable::storeSignedIn(c.storedName, c.storedId, {"old-key", "old-secret"});
        // A bystander: his token must be unchanged after the other account has signed in again.
        auto other = QMBRAccountsTable::storeSignedIn("bob", "202", {"bob-key", "bob-secret"});
        ASSERT_TRUE(first && other);
        auto again = QMBRAccountsTable::storeSignedIn(c.newName, c.newId, {"new-key", "new-secret"});
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *first);
        auto rows = QMBRAccountsTable::load();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].screenName, c.newName);
        EXPECT_EQ(rows[0].tokenKey, "new-key");
        EXPECT_EQ(QMBRDatabase::resolveSecret(rows[0].secretReference), "new-secret");
        // An empty id in the reply does not wipe the stored one: the last case keeps "101". In the
        // other direction, the row stored without an id receives "101" from the reply.
        EXPECT_EQ(rows[0].userId, std::string(c.newId).empty() ? c.storedId : c.newId);
        EXPECT_EQ(rows[1].tokenKey, "bob-key");
    }
}

// The counterpart to matching by name: both sides have an id, 101 and 999, and they differ, so the
// equal name must not let one user take over the other's row and token.
TEST_F(AccountsTable, SameNameOfAnotherKnownUserAddsARow) {
    ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("alice", "101", {"k1", "s1"}));
    ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("alice", "999", {"k2", "s2"}));
    EXPECT_EQ(QMBRAccountsTable::load().size(), 2u);
}

TEST_F(AccountsTable, ProfileRefreshStoresMissingValuesAsEmpty) {
    // Stored without a user id, so the refresh can find the row only by its screen name, and then
    // fills in the id.
    ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("alice", "", {"k", "s"}));
    QMBRAccountsTable::Profile p;
    p.screenName = "alice";
    p.photoUrl = "http://img/a.png";
    p.userId = "101";
    p.followers = 12;
    p.following = 34;
    p.fullName = "Alice A.";  // no banner
    ASSERT_TRUE(QMBRAccountsTable::updateProfile(p));
    auto row = QMBRAccountsTable::load().at(0);
    EXPECT_EQ(row.photoUrl, "http://img/a.png");
    EXPECT_EQ(row.userId, "101");
    EXPECT_EQ(row.bannerUrl, "");
    // The counts go in as numbers and are read back as text, 12 as "12".
    EXPECT_EQ(row.followers, "12");
    EXPECT_EQ(row.following, "34");
    EXPECT_EQ(row.fullName, "Alice A.");
}

TEST_F(AccountsTable, DeleteRemovesOnlyThatAccountsDraftsHashtagsAndSecret) {
    auto alice = *QMBRAccountsTable::storeSignedIn("alice", "101", {"ka", "sa"});
    auto bob = *QMBRAccountsTable::storeSignedIn("bob", "202", {"kb", "sb"});
    // The row id as text serves three purposes here: the accountid of drafts and hashtags, the
    // parameter of the counts, and the name under which the keychain holds the secret.
    const std::string a = std::to_string(alice), b = std::to_string(bob);
    exec("INSERT INTO drafts (accountid, body, created, hiddenlink) VALUES ('" + a + "', 'x', '', ''), ('" + b +
         "', 'y', '', '')");
    exec("INSERT INTO hashtags (accountid, title) VALUES ('" + a + "', '#a'), ('" + b + "', '#b')");

    ASSERT_TRUE(QMBRAccountsTable::remove(alice));
    auto rows = QMBRAccountsTable::load();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].screenName, "bob");
    EXPECT_EQ(count("SELECT count(*) FROM drafts WHERE accountid = ?", a), 0);
    EXPECT_EQ(count("SELECT count(*) FROM hashtags WHERE accountid = ?", a), 0);
    EXPECT_EQ(count("SELECT count(*) FROM drafts WHERE accountid = ?", b), 1);
    EXPECT_EQ(count("SELECT count(*) FROM hashtags WHERE accountid = ?", b), 1);
    // The secret lies outside the database, so deleting rows alone would leave it behind. It is
    // looked up by the removed row's id, while bob's must still resolve.
    EXPECT_FALSE(kit::Keychain::shared().stringForKey(QMBRDatabase::kSecretService, a));
    EXPECT_EQ(QMBRDatabase::resolveSecret(rows[0].secretReference), "sb");
}

}  // namespace
