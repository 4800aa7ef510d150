/*
 * Exercises the launch checks that create, upgrade and rescue the SQLite file holding accounts,
 * drafts, hashtags, filters and notifications. Typically a test writes a file in the shape of some
 * level, stores a level in the user defaults, calls runLaunchChecks and reads the tables back over
 * a separate connection. File shape and stored level are set independently, so a test can pair
 * them freely. Results are spread over the database, the user defaults, the keychain and the
 * set-aside copy, so many tests look in more than one place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/foundation/Paths.h"
#include "kit/foundation/SetAside.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/Keychain.h"
#include "model/QMBRAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRUser.h"
#include "tests/support/TestData.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
using kit::sqlite::Database;
using kit::sqlite::Statement;

namespace {

const std::string K = "INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL";
// SQLite adds a NOT NULL column to an existing table only when its default is not NULL; here that
// default is the empty string.
const std::string T = "VARCHAR NOT NULL DEFAULT ''";
const std::string F = "INTEGER NOT NULL DEFAULT 0";

// One row of PRAGMA table_info, without the position.
struct ColumnInfo {
    std::string type;
    bool notNull;
    // The default as SQL source text, quotes included: DEFAULT '' reads back as two quote
    // characters, DEFAULT 0 as "0", and a column without a default as nullopt.
    std::optional<std::string> defaultValue;
    bool primaryKey;
    bool operator==(const ColumnInfo&) const = default;
};
using TableInfo = std::map<std::string, ColumnInfo>;

std::optional<TableInfo> tableInfo(const std::string& table) {
    auto db = Database::open(QMBRDatabase::path(), Database::Mode::ReadOnly);
    if (!db) return std::nullopt;
    auto st = db->prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    if (!st) return std::nullopt;
    st->bind(1, table);
    TableInfo info;
    while (st->step() == Statement::Step::Row)
        info[st->text(0)] = {st->text(1), st->int64(2) != 0, st->optionalText(3), st->int64(4) != 0};
    if (info.empty()) return std::nullopt;
    return info;
}

ColumnInfo text() { return {"VARCHAR", true, "''", false}; }
ColumnInfo flag() { return {"INTEGER", true, "0", false}; }
ColumnInfo key() { return {"INTEGER", true, std::nullopt, true}; }

TableInfo columnsOf(std::initializer_list<std::pair<const char*, ColumnInfo>> list) {
    TableInfo t;
    for (const auto& [n, c] : list) t[n] = c;
    return t;
}

// What the five tables must look like once the checks have run. It is built on the first call and
// shared afterwards. The expires column is the one that may hold NULL, which is why it is spelled
// out instead of using a helper.
const std::map<std::string, TableInfo>& currentSchema() {
    static const std::map<std::string, TableInfo> s = {
        {"accounts", columnsOf({{"id", key()}, {"screenname", text()}, {"password", text()}, {"secretkey", text()},
                                {"publickey", text()}, {"photourl", text()}, {"userid", text()}, {"sleep", text()},
                                {"sleep_start", text()}, {"sleep_end", text()}, {"appid", text()},
                                {"followers", text()}, {"following", text()}, {"bannerurl", text()},
                                {"fullname", text()}})},
        {"drafts", columnsOf({{"id", key()}, {"accountid", text()}, {"body", text()}, {"created", text()},
                              {"hiddenlink", text()}})},
        {"hashtags", columnsOf({{"id", key()}, {"accountid", text()}, {"title", text()}})},
        {"globalfilter",
         columnsOf({{"id", key()}, {"accountid", text()}, {"title", text()}, {"user", text()}, {"appsource", text()},
                    {"expires", {"DATETIME", false, std::nullopt, false}}, {"casesensitive", flag()},
                    {"wholeword", flag()}, {"searchposition", flag()}, {"regex", flag()}})},
        {"notifications", columnsOf({{"id", key()}, {"notificationtype", text()}, {"touser", text()},
                                     {"fromuser", text()}, {"tweetid", text()}, {"deliverytime", text()},
                                     {"profileimageurl", text()}})},
    };
    return s;
}

// Captures columns, not rows, and holds nullopt for an absent table, so comparing two snapshots
// also catches a table that appeared or vanished. A test that cares about rows has to query them
// itself.
std::map<std::string, std::optional<TableInfo>> snapshot() {
    std::map<std::string, std::optional<TableInfo>> all;
    for (const char* t : {"accounts", "drafts", "hashtags", "globalfilter", "notifications", "search", "friends"})
        all[t] = tableInfo(t);
    return all;
}

// The maps must match exactly, so a surplus column fails as much as a missing one. The ASSERT
// leaves only this helper: after a missing table the calling test carries on.
void expectCurrentSchema() {
    for (const auto& [table, columns] : currentSchema()) {
        auto info = tableInfo(table);
        ASSERT_TRUE(info) << table << " is missing";
        EXPECT_EQ(*info, columns) << table;
    }
    // Tables whose creation no launch runs never appear.
    EXPECT_FALSE(tableInfo("search"));
    EXPECT_FALSE(tableInfo("friends"));
}

// ASSERT_TRUE returns from the enclosing function and so needs one that returns void. A failed
// statement therefore marks the test as failed without stopping it.
void exec(Database& db, const std::string& sql) { ASSERT_TRUE(db.exec(sql)) << sql << ": " << db.lastError(); }

// A file as an installation that stored `level` last left it.
void writeFileAtLevel(int level) {
    // The tables are made with plain CREATE TABLE, which fails on a table that exists, so callers
    // must start with no file at this path.
    auto db = Database::open(QMBRDatabase::path(), Database::Mode::ReadWriteCreate);
    ASSERT_TRUE(db);
    std::string accounts = "CREATE TABLE accounts (id " + K + ", screenname " + T + ", password " + T +
                           ", secretkey " + T + ", publickey " + T + ", photourl " + T + ", userid " + T;
    // The thresholds decide which columns a file of that level already has. Level 14 has none of
    // these, 16 has the sleep columns but no appid, 20 has both, and followers and its companions
    // are there from 32 on.
    if (level > 14) accounts += ", sleep " + T + ", sleep_start " + T + ", sleep_end " + T;
    if (level > 16) accounts += ", appid " + T;
    if (level >= 32) accounts += ", followers " + T + ", fullname " + T + ", following " + T + ", bannerurl " + T;
    exec(*db, accounts + ")");
    exec(*db, "CREATE TABLE hashtags (id " + K + ", accountid " + T + ", title " + T + ")");
    // A file of level 1 has no drafts table at all, so the checks must create it whole, while
    // later levels have it and may lack just hiddenlink.
    if (level != 1) {
        exec(*db, "CREATE TABLE drafts (id " + K + ", accountid " + T + ", body " + T + ", created " + T +
                      (level > 27 ? ", hiddenlink " + T : "") + ")");
    }
    std::string filter = "CREATE TABLE globalfilter (id " + K + ", accountid " + T + ", title " + T;
    // At level 24 the filter table has three columns, at 26 it has all ten.
    if (level > 24)
        filter += ", user " + T + ", appsource " + T + ", expires DATETIME, wholeword " + F + ", casesensitive " + F +
                  ", searchposition " + F + ", regex " + F;
    exec(*db, filter + ")");
    // Notifications exist from level 24, but up to 27 without profileimageurl. Levels below 24
    // leave the table for the checks to create.
    if (level > 23) {
        exec(*db, "CREATE TABLE notifications (id " + K + ", notificationtype " + T + ", touser " + T + ", fromuser " +
                      T + ", tweetid " + T + ", deliverytime " + T + (level > 27 ? ", profileimageurl " + T : "") +
                      ")");
    }
}

// Passing nullopt removes the key, which is the state of an installation that never finished its
// checks. The value is not synchronized here.
void setLevel(std::optional<int64_t> level) {
    auto& d = kit::UserDefaults::standardUserDefaults();
    if (level) d.setInteger(*level, QMBRDatabase::kLevelKey);
    else d.removeObjectForKey(QMBRDatabase::kLevelKey);
}

// Drops the defaults held in memory first, so the answer proves that the level reached the disk
// and was not merely set in this process.
std::optional<int64_t> storedLevelAfterRestart() {
    kit::UserDefaults::resetAll();  // what the next launch reads back from the file
    return QMBRDatabase::storedLevel();
}

// Each test starts with a temporary home and an empty resource folder, so there is no template
// unless installTemplate is called. The environment variable belongs to the whole process, hence
// its removal in TearDown.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_resources = m_home.path() + "/bundle";
        fs::create_directories(m_resources);
        ::setenv("CORVANA_RESOURCES", m_resources.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("CORVANA_RESOURCES"); }

    void installTemplate() {
        fs::copy_file(corvana::testing::sourceResourcesDir() + "/corvana.sql", m_resources + "/corvana.sql");
    }

    // Declared before m_resources because the resource folder lies inside it; SetUp needs its
    // path.
    corvana::testing::TempHome m_home;
    std::string m_resources;
};

class DatabaseLevelTest : public DatabaseTest, public ::testing::WithParamInterface<int> {};

}  // namespace

// -1 stands for a fresh installation: no file and no stored level.
TEST_P(DatabaseLevelTest, LaunchLeavesTheSchemaOfItsLevel) {
    // The level picks both the shape of the file and the stored number, so the two agree here,
    // unlike in EachLevelAddsOnlyItsColumns.
    const int level = GetParam();
    installTemplate();
    if (level >= 0) {
        writeFileAtLevel(level);
        setLevel(level);
    }
    const auto before = snapshot();

    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));

    // Level 40 ends at 32 as well: the checks store their own level even when they find a higher
    // one.
    EXPECT_EQ(storedLevelAfterRestart(), 32);
    if (level > 32) {
        // A newer installation's tables are not touched.
        EXPECT_EQ(snapshot(), before);
    } else {
        expectCurrentSchema();
    }
    // Running again (every later launch) changes nothing.
    const auto after = snapshot();
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    EXPECT_EQ(snapshot(), after);
}

INSTANTIATE_TEST_SUITE_P(Levels, DatabaseLevelTest, ::testing::Values(-1, 1, 14, 16, 20, 24, 26, 27, 32, 40),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // minus sign of -1 cannot be used and the case gets a word instead.
                             return info.param < 0 ? std::string("NoFile") : "Level" + std::to_string(info.param);
                         });

// From the oldest shape of every table, each level adds exactly its own columns and no others.
TEST_F(DatabaseTest, EachLevelAddsOnlyItsColumns) {
    const std::vector<std::string> accountsLate = {"followers", "fullname", "following", "bannerurl"};
    const std::vector<std::string> accountsAll = {"sleep",     "sleep_start", "sleep_end", "appid",
                                                  "followers", "fullname",    "following", "bannerurl"};
    const std::vector<std::string> filterAll = {"user",          "appsource",      "expires", "wholeword",
                                                "casesensitive", "searchposition", "regex"};
    struct Case {
        int level;
        std::vector<std::string> accounts, drafts, filter, notifications;
    } cases[] = {
        // Up to level 23 the notifications table is only created when missing, never altered.
        {14, accountsAll, {"hiddenlink"}, filterAll, {}},
        {20, accountsLate, {"hiddenlink"}, filterAll, {}},
        {24, accountsLate, {"hiddenlink"}, filterAll, {"profileimageurl"}},
        {26, accountsLate, {"hiddenlink"}, {}, {"profileimageurl"}},
        {32, accountsLate, {}, {}, {}},
        {40, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // A file left from the previous case would make the CREATE TABLE statements fail.
        fs::remove(QMBRDatabase::path());
        writeFileAtLevel(14);
        {
            // Level 14 files have no notifications table. It is made here without profileimageurl,
            // so that all five tables exist in the before snapshot and added() can dereference
            // them. The block closes this connection before the checks open theirs.
            auto db = Database::open(QMBRDatabase::path());
            exec(*db, "CREATE TABLE notifications (id " + K + ", notificationtype " + T + ", touser " + T +
                          ", fromuser " + T + ", tweetid " + T + ", deliverytime " + T + ")");
        }
        setLevel(c.level);
        const auto before = snapshot();
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        const auto after = snapshot();
        // Lists the columns present after the run but not before. Returning a set makes the
        // comparison independent of the order in which they were added.
        auto added = [&](const std::string& table) {
            std::vector<std::string> names;
            for (const auto& [name, info] : *after.at(table))
                if (!before.at(table)->count(name)) names.push_back(name);
            return std::set<std::string>(names.begin(), names.end());
        };
        auto set = [](const std::vector<std::string>& v) { return std::set<std::string>(v.begin(), v.end()); };
        EXPECT_EQ(added("accounts"), set(c.accounts));
        EXPECT_EQ(added("drafts"), set(c.drafts));
        EXPECT_EQ(added("globalfilter"), set(c.filter));
        EXPECT_EQ(added("notifications"), set(c.notifications));
        EXPECT_EQ(added("hashtags"), std::set<std::string>{});
    }
}

TEST_F(DatabaseTest, AccountsWithoutUseridGainItAndForgetTheStoredNumericId) {
    {
        // The one table here lacks userid, and no level is stored, so the checks meet an existing
        // file without any record of its age.
        auto db = Database::open(QMBRDatabase::path(), Database::Mode::ReadWriteCreate);
        exec(*db, "CREATE TABLE accounts (id " + K + ", screenname " + T + ", password " + T + ", secretkey " + T +
                      ", publickey " + T + ", photourl " + T + ")");
        exec(*db, "INSERT INTO accounts (screenname, secretkey, publickey) VALUES ('kept', 'k', 's')");
    }
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("12345"), "userIdInt");
    // Written to disk so that the second lookup, after resetAll, can tell a lasting removal from
    // one made in memory only.
    kit::UserDefaults::standardUserDefaults().synchronize();

    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    auto info = tableInfo("accounts");
    ASSERT_TRUE(info);
    // Besides the name, the type, NOT NULL and the empty default have to match those of a newly
    // created table.
    EXPECT_EQ(info->at("userid"), text());
    EXPECT_FALSE(kit::UserDefaults::standardUserDefaults().stringForKey("userIdInt"));
    kit::UserDefaults::resetAll();
    EXPECT_FALSE(kit::UserDefaults::standardUserDefaults().stringForKey("userIdInt"));
    // The old secret moved to the keychain; the lookup still answers it.
    EXPECT_EQ(QMBRAccount::userTokenForAccount("1"), (kit::OAuthToken{"k", "s"}));
}

TEST_F(DatabaseTest, MissingTemplateCreatesEveryTableAndBringsInTheSignedInAccount) {
    // No template in the bundle: the copy fails and the checks build the file.
    EXPECT_FALSE(QMBRDatabase::createEditableCopyOfDatabaseIfNeeded());
    // The signed-in account becomes the first row of the new table. AUTOINCREMENT starts at 1,
    // hence the "1" expected as accountId, as keychain account and in the marker.
    const QMBRDatabase::CurrentAccount current{"first_user", {"token-key", "token-secret"}};
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(current));
    expectCurrentSchema();
    EXPECT_EQ(storedLevelAfterRestart(), 32);
    EXPECT_EQ(kit::UserDefaults::standardUserDefaults().stringForKey("accountId"), "1");

    auto db = Database::open(QMBRDatabase::path(), Database::Mode::ReadOnly);
    auto st = db->prepare("SELECT id, screenname, secretkey, publickey FROM accounts");
    ASSERT_EQ(st->step(), Statement::Step::Row);
    EXPECT_EQ(st->int64(0), 1);
    EXPECT_EQ(st->text(1), "first_user");
    // The secretkey column holds the token's key, and publickey is the column for its secret.
    EXPECT_EQ(st->text(2), "token-key");
    // The secret is not in the file.
    EXPECT_EQ(st->text(3), "keychain:1");
    EXPECT_EQ(kit::Keychain::shared().stringForKey(QMBRDatabase::kSecretService, "1"), "token-secret");
    // A second step that finds no row proves that the account was inserted once.
    EXPECT_EQ(st->step(), Statement::Step::Done);
    EXPECT_EQ(QMBRAccount::userTokenForAccount("1"), (kit::OAuthToken{"token-key", "token-secret"}));
}

TEST_F(DatabaseTest, TemplateIsCopiedOnceAndMatchesWhatTheChecksWouldCreate) {
    installTemplate();
    ASSERT_TRUE(QMBRDatabase::createEditableCopyOfDatabaseIfNeeded());
    const auto fromTemplate = snapshot();
    // A second launch keeps the user's file.
    {
        auto db = Database::open(QMBRDatabase::path());
        exec(*db, "INSERT INTO hashtags (accountid, title) VALUES ('1', '#kept')");
    }
    // Returns true although nothing is copied: success means that a usable file is in place. The
    // inserted hashtag would be gone if the template had been copied over it.
    ASSERT_TRUE(QMBRDatabase::createEditableCopyOfDatabaseIfNeeded());
    auto db = Database::open(QMBRDatabase::path());
    auto st = db->prepare("SELECT count(*) FROM hashtags");
    ASSERT_EQ(st->step(), Statement::Step::Row);
    EXPECT_EQ(st->int64(0), 1);

    // With a template holding accounts already, a stored screen name adds no row.
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(QMBRDatabase::CurrentAccount{"someone", {"k", "s"}}));
    EXPECT_TRUE(QMBRAccount::getAccounts().empty());
    EXPECT_FALSE(kit::UserDefaults::standardUserDefaults().stringForKey("accountId"));

    // The rest compares a file built without the template to the copied one. The file has to go,
    // the resource path has to lead nowhere, and the level stored by the run above has to be
    // cleared, or this would not count as a fresh installation.
    fs::remove(QMBRDatabase::path());
    ::setenv("CORVANA_RESOURCES", (m_home.path() + "/empty").c_str(), 1);
    kit::UserDefaults::standardUserDefaults().removeObjectForKey(QMBRDatabase::kLevelKey);
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    for (const auto& [table, info] : snapshot()) {
        // Accounts and absent tables are compared by presence alone in the loop; the accounts
        // columns are compared once after it.
        if (table == "accounts" || !info) {
            EXPECT_EQ(info.has_value(), fromTemplate.at(table).has_value()) << table;
        } else {
            EXPECT_EQ(info, fromTemplate.at(table)) << table;
        }
    }
    EXPECT_EQ(tableInfo("accounts"), fromTemplate.at("accounts"));
}

TEST_F(DatabaseTest, ReadOnlyFileIsNotRecordedAsUpgradedAndIsRetriedNextLaunch) {
    writeFileAtLevel(20);
    setLevel(20);
    // The level must be on disk before the run, since storedLevelAfterRestart discards what is
    // only in memory and the 20 expected below could not be read back.
    kit::UserDefaults::standardUserDefaults().synchronize();
    // Byte 18 of the header is SQLite's write version; above 2 the library opens the file read-only
    // (the file mode would not stop the superuser these tests may run as).
    auto setWriteVersion = [](uint8_t v) {
        // Opening with in and out together keeps the contents; out alone would truncate the file
        // to nothing.
        std::fstream f(QMBRDatabase::path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(18);
        f.put(char(v));
    };
    setWriteVersion(3);

    EXPECT_FALSE(QMBRDatabase::runLaunchChecks(std::nullopt));
    // Recording 32 here would make later launches skip the missing columns for good, so a failed
    // run must leave the old number.
    EXPECT_EQ(storedLevelAfterRestart(), 20);
    // Value 1 makes the file writable again, so the next run can finish the upgrade from 20.
    setWriteVersion(1);
    EXPECT_FALSE(tableInfo("accounts")->count("followers"));

    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    EXPECT_EQ(storedLevelAfterRestart(), 32);
    expectCurrentSchema();
}

TEST_F(DatabaseTest, LostFileIsMovedAsideAndRebuiltWithTheSignedInAccount) {
    const QMBRDatabase::CurrentAccount current{"someone", {"k", "s"}};
    // SQLite accepts an empty file as a new, empty database, so garbage and emptiness are separate
    // cases. For the empty file the stored level 32 is what says that tables had been there.
    const struct {
        const char* what;
        std::string bytes;
        std::optional<int64_t> level;
    } cases[] = {
        {"garbage where the database should be", std::string(4096, '\x5a'), std::nullopt},
        {"garbage after a launch built it", std::string(4096, '\x5a'), 32},
        {"cut to nothing after a launch built it", "", 32},
    };
    installTemplate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string aside = QMBRDatabase::path() + kit::setaside::kSuffix;
        // Removes the copy set aside by the previous case, so that the bytes read below come from
        // this run.
        fs::remove(aside);
        std::ofstream(QMBRDatabase::path(), std::ios::binary | std::ios::trunc) << c.bytes;
        setLevel(c.level);
        // Cleared so that the "1" found afterwards was stored by this run and not by the previous
        // case.
        kit::UserDefaults::standardUserDefaults().removeObjectForKey("accountId");

        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(current));
        // The damaged bytes are kept for whoever can recover them, and the app hears of them once.
        auto kept = kit::paths::readFile(aside);
        ASSERT_TRUE(kept);
        EXPECT_EQ(std::string(kept->begin(), kept->end()), c.bytes);
        // Taking the list empties it: were earlier entries kept, the second case would see more
        // than this one path.
        EXPECT_EQ(kit::setaside::takeMovedFiles(), std::vector<std::string>{aside});
        // A whole new file, with the one account whose name and token were kept outside it.
        expectCurrentSchema();
        EXPECT_EQ(storedLevelAfterRestart(), 32);
        EXPECT_EQ(kit::UserDefaults::standardUserDefaults().stringForKey("accountId"), "1");
        auto accounts = QMBRAccount::getAccounts();
        // The template is installed and still the account is inserted, unlike in
        // TemplateIsCopiedOnceAndMatchesWhatTheChecksWouldCreate, where an intact file with no
        // accounts gains no row.
        ASSERT_EQ(accounts.size(), 1u);
        EXPECT_EQ(accounts[0]->screen_name(), "someone");
        EXPECT_EQ(QMBRAccount::userTokenForAccount("1"), (kit::OAuthToken{"k", "s"}));
        fs::remove(QMBRDatabase::path());
    }
}

TEST_F(DatabaseTest, UnopenableFileFailsWithoutRecordingAnything) {
    const QMBRDatabase::CurrentAccount current{"someone", {"k", "s"}};
    // A folder in the file's place cannot be opened at all, nor is it a file to move aside.
    fs::create_directories(QMBRDatabase::path());
    EXPECT_FALSE(QMBRDatabase::runLaunchChecks(current));
    EXPECT_FALSE(storedLevelAfterRestart());
    EXPECT_FALSE(kit::UserDefaults::standardUserDefaults().stringForKey("accountId"));
    // The folder stays where it is, and no moved file is reported.
    EXPECT_TRUE(fs::is_directory(QMBRDatabase::path()));
    EXPECT_TRUE(kit::setaside::takeMovedFiles().empty());
}

TEST_F(DatabaseTest, FailedFirstAccountInsertStoresNoAccountIdAndNoRow) {
    // The keychain cannot be written (a file sits where its folder belongs), so the secret has no home.
    const std::string keychainDir = kit::paths::library() + "/Keychain";
    std::ofstream(keychainDir) << "not a folder";

    // Building the tables is not enough for success: if the secret cannot be stored, the run fails
    // and leaves neither an account row, nor an accountId, nor a level that would mark the work as
    // done.
    EXPECT_FALSE(QMBRDatabase::runLaunchChecks(QMBRDatabase::CurrentAccount{"someone", {"k", "s"}}));
    EXPECT_FALSE(kit::UserDefaults::standardUserDefaults().stringForKey("accountId"));
    EXPECT_FALSE(storedLevelAfterRestart());
    EXPECT_TRUE(QMBRAccount::getAccounts().empty());
}

TEST_F(DatabaseTest, PlainSecretsOfAnOldFileMoveToTheKeychain) {
    writeFileAtLevel(32);
    {
        auto db = Database::open(QMBRDatabase::path());
        // The ids are explicit and do not start at 1, so the marker keychain:4 must come from the
        // row's id and not from its position. Row 5 has an empty secret, which must stay empty
        // instead of becoming a marker.
        exec(*db, "INSERT INTO accounts (id, screenname, secretkey, publickey) VALUES (4, 'a', 'key4', 'plain-secret')");
        exec(*db, "INSERT INTO accounts (id, screenname, secretkey, publickey) VALUES (5, 'b', 'key5', '')");
    }
    // The stored level is already current, so the secrets have to move even when no schema step is
    // due.
    setLevel(32);
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));

    auto db = Database::open(QMBRDatabase::path(), Database::Mode::ReadOnly);
    auto st = db->prepare("SELECT id, publickey FROM accounts ORDER BY id");
    ASSERT_EQ(st->step(), Statement::Step::Row);
    EXPECT_EQ(st->text(1), "keychain:4");
    ASSERT_EQ(st->step(), Statement::Step::Row);
    EXPECT_EQ(st->text(1), "");
    EXPECT_EQ(QMBRAccount::userTokenForAccount("4"), (kit::OAuthToken{"key4", "plain-secret"}));
    EXPECT_EQ(QMBRAccount::userTokenForAccount("5"), (kit::OAuthToken{"key5", ""}));
    // The keychain file holds the secret; the database file no longer does.
    auto file = kit::paths::readFile(QMBRDatabase::path());
    // Searches the raw bytes, because SQLite can leave old content in unused parts of a page where
    // no query would show it.
    EXPECT_EQ(std::string(file->begin(), file->end()).find("plain-secret"), std::string::npos);
}

// Quotes could end an SQL literal, and % and _ are LIKE wildcards. The values are bound as
// parameters, so they reach the table unchanged.
TEST_F(DatabaseTest, RowsWithAwkwardTextSurviveEveryLaunch) {
    installTemplate();
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    const std::vector<std::string> texts = {"o'brien",  "100%_done", "\"quoted\"", "'; DROP TABLE globalfilter; --",
                                            "SELECT * FROM accounts", "%", "_", "ünïcödé 🐦"};
    {
        auto db = Database::open(QMBRDatabase::path());
        for (const auto& t : texts) {
            auto st = db->prepare("INSERT INTO globalfilter (accountid, title, user, appsource) VALUES (?, ?, ?, ?)");
            st->bind(1, "1").bind(2, t).bind(3, t).bind(4, t);
            ASSERT_TRUE(st->run());
        }
    }
    const auto before = snapshot();
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    EXPECT_EQ(snapshot(), before);
    auto db = Database::open(QMBRDatabase::path(), Database::Mode::ReadOnly);
    for (const auto& t : texts) {
        // The snapshot covers columns only, so the rows are counted here. With = the text "%"
        // matches just its own row; under LIKE it would match all eight.
        auto st = db->prepare("SELECT count(*) FROM globalfilter WHERE title = ? AND user = ? AND appsource = ?");
        st->bind(1, t).bind(2, t).bind(3, t);
        ASSERT_EQ(st->step(), Statement::Step::Row);
        EXPECT_EQ(st->int64(0), 1) << t;
    }
}

// Calls the two checks directly, as runLaunchChecks leaves both tables out. Without a stored level
// both tables are created, at 2 only friends, at 3 only search, and at 4 neither. Each check
// answers true even when it has nothing to create.
TEST_F(DatabaseTest, UncalledTablesAreCreatedOnlyAtTheirLevels) {
    struct Case {
        std::optional<int64_t> level;
        bool search, friends;
    } cases[] = {{std::nullopt, true, true}, {2, false, true}, {3, true, false}, {4, false, false}};
    for (const auto& c : cases) {
        fs::remove(QMBRDatabase::path());
        setLevel(c.level);
        EXPECT_TRUE(QMBRDatabase::checkSearchTableExists());
        EXPECT_TRUE(QMBRDatabase::checkUserTableExists());
        EXPECT_EQ(tableInfo("search").has_value(), c.search);
        EXPECT_EQ(tableInfo("friends").has_value(), c.friends);
    }
}
