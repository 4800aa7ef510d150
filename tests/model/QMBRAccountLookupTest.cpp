/*
 * Checks the account lookups that read the accounts table by row id: the full list, the token and
 * the user number. Each test starts with a fresh home whose database the launch checks have
 * created, then adds rows either by raw SQL, to choose the ids, or through insertAccount, to get
 * them assigned. Input that matches no row, or a missing database, must give an empty answer.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/foundation/Sqlite.h"
#include "model/QMBRAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRUser.h"
#include "tests/support/TempHome.h"

using kit::sqlite::Database;

namespace {

class AccountLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("CORVANA_RESOURCES", (m_home.path() + "/no-bundle").c_str(), 1);
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    }
    // The variable belongs to the whole process, so it would otherwise outlive this test's home.
    void TearDown() override { ::unsetenv("CORVANA_RESOURCES"); }

    // Derives each column from the arguments so that a mixed-up column shows in the checks. The
    // column names mislead: secretkey takes the token's key and publickey its secret, so userid
    // 2002 gives the token {key2002, secret2002}. The ASSERT leaves only this helper; the calling
    // test carries on after a failure.
    void insertRow(int64_t id, const std::string& screenName, const std::string& userid) {
        auto db = Database::open(QMBRDatabase::path());
        auto st = db->prepare(
            "INSERT INTO accounts (id, screenname, userid, photourl, bannerurl, fullname, secretkey, publickey) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        st->bind(1, id).bind(2, screenName).bind(3, userid).bind(4, "http://img/" + screenName);
        st->bind(5, "http://banner/" + screenName).bind(6, "Name " + screenName).bind(7, "key" + userid);
        st->bind(8, "secret" + userid);
        ASSERT_TRUE(st->run()) << db->lastError();
    }

    corvana::testing::TempHome m_home;
};

}  // namespace

TEST_F(AccountLookupTest, GetAccountsListsRowsByAscendingRowIdNamedByRowId) {
    // Inserted out of order, so the ascending result can't simply be insertion order.
    insertRow(3, "three", "3003");
    insertRow(1, "one", "1001");
    insertRow(7, "seven", "7007");
    auto users = QMBRAccount::getAccounts();
    ASSERT_EQ(users.size(), 3u);
    const char* names[] = {"one", "three", "seven"};
    const char* ids[] = {"1", "3", "7"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(users[i]->screen_name(), names[i]);
        EXPECT_EQ(users[i]->user_id(), ids[i]);  // the row id, not the Twitter id
        EXPECT_EQ(users[i]->profile_image_url(), std::string("http://img/") + names[i]);
        EXPECT_EQ(users[i]->banner_url(), std::string("http://banner/") + names[i]);
        EXPECT_EQ(users[i]->name(), std::string("Name ") + names[i]);
        EXPECT_EQ(users[i]->iconContainer(), nullptr);
    }
}

TEST_F(AccountLookupTest, TokenAndNumberComeFromTheRowOrAreEmpty) {
    insertRow(2, "two", "2002");
    EXPECT_EQ(QMBRAccount::userTokenForAccount("2"), (kit::OAuthToken{"key2002", "secret2002"}));
    EXPECT_EQ(QMBRAccount::userNumberAccount("2"), "2002");
    // "9" is a well-formed id without a row. "2 OR 1=1" must not find row 2, either by being run
    // as SQL or by being read as its leading number.
    for (const char* missing : {"9", "", "abc", "2 OR 1=1", "-1"}) {
        EXPECT_EQ(QMBRAccount::userTokenForAccount(missing), kit::OAuthToken{}) << missing;
        EXPECT_FALSE(QMBRAccount::userNumberAccount(missing)) << missing;
    }
}

TEST_F(AccountLookupTest, AwkwardScreenNamesAreStoredAndFoundExactly) {
    // Quotes, LIKE wildcards and SQL words must all come back as plain text.
    const std::vector<std::string> names = {"o'neil", "100%", "a_b", "\"q\"", "DROP TABLE accounts", "%_'"};
    std::vector<int64_t> rows;
    for (const auto& n : names) {
        auto row = QMBRDatabase::insertAccount(n, {"k-" + n, "s-" + n});
        ASSERT_TRUE(row) << n;
        rows.push_back(*row);
    }
    auto users = QMBRAccount::getAccounts();
    ASSERT_EQ(users.size(), names.size());
    // Row ids ascend in insertion order here, so index i means the same account in names, rows and
    // users.
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(users[i]->screen_name(), names[i]);
        EXPECT_EQ(users[i]->user_id(), std::to_string(rows[i]));
        EXPECT_EQ(QMBRAccount::userTokenForAccount(users[i]->user_id()), (kit::OAuthToken{"k-" + names[i], "s-" + names[i]}));
    }
}

TEST_F(AccountLookupTest, LookupsWithoutADatabaseFileAnswerNothingAndCreateNoFile) {
    // SetUp created the file, so it has to go first. SQLite's default open would create it again,
    // which the last check rules out.
    std::filesystem::remove(QMBRDatabase::path());
    EXPECT_EQ(QMBRAccount::userTokenForAccount("1"), kit::OAuthToken{});
    EXPECT_FALSE(QMBRAccount::userNumberAccount("1"));
    EXPECT_TRUE(QMBRAccount::getAccounts().empty());
    EXPECT_FALSE(std::filesystem::exists(QMBRDatabase::path()));
}
