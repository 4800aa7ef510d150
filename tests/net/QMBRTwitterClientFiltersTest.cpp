// Reading the mute rules from the database.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Sqlite.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterJSONParser.h"
#include "tests/net/ReaderTestSupport.h"

using readertest::kNow;
using readertest::Row;

namespace {

class FilterArray : public readertest::ReaderTest {};

std::vector<std::string> ids(const std::vector<std::shared_ptr<QMBRFilter>>& filters) {
    std::vector<std::string> out;
    for (const auto& f : filters) out.push_back(f->dbId().value_or("?"));
    return out;
}

TEST_F(FilterArray, RowsBecomeRecordsOfOneKind) {
    const auto keyword = addRule({.title = "cat", .position = 1, .wholeword = 1, .casesensitive = 2, .regex = 1});
    const auto source = addRule({.title = "ignored", .appsource = "Example App"});
    const auto user = addRule({.title = "ignored", .user = "bob", .appsource = "ignored too", .expires = kNow + 60});
    addRule({.title = "other account", .accountid = "2"});

    auto filters = QMBRTwitterClient::getFilterArray();
    ASSERT_EQ(filters.size(), 3u);
    // Never-expiring rows first, newest first among them.
    EXPECT_EQ(ids(filters), (std::vector<std::string>{std::to_string(source), std::to_string(keyword),
                                                      std::to_string(user)}));
    const QMBRFilter& s = *filters[0];
    EXPECT_EQ(s.appSource(), std::optional<std::string>("Example App"));
    EXPECT_FALSE(s.statusText());
    EXPECT_FALSE(s.screenName());
    EXPECT_FALSE(s.expires());
    const QMBRFilter& k = *filters[1];
    EXPECT_EQ(k.statusText(), std::optional<std::string>("cat"));
    EXPECT_EQ(k.position(), 1);
    EXPECT_TRUE(k.wholeWord());
    EXPECT_FALSE(k.caseSensitive());  // only 1 means yes
    EXPECT_TRUE(k.regularExpression());
    const QMBRFilter& u = *filters[2];
    EXPECT_EQ(u.screenName(), std::optional<std::string>("bob"));
    EXPECT_FALSE(u.appSource());
    ASSERT_TRUE(u.expires());
    EXPECT_EQ(u.expires()->timeIntervalSince1970(), kNow + 60);
}

TEST_F(FilterArray, ActiveRulesFollowTheVirtualClock) {
    const auto past = addRule({.title = "a", .expires = kNow - 1});
    const auto thisSecond = addRule({.title = "b", .expires = kNow});
    const auto zero = addRule({.title = "c", .expires = 0.0});
    const auto never = addRule({.title = "d"});
    const auto later = addRule({.title = "e", .expires = kNow + 10});

    EXPECT_EQ(ids(QMBRTwitterClient::getFilterArray(false)),
              (std::vector<std::string>{std::to_string(never), std::to_string(thisSecond), std::to_string(later)}));
    // Every row, expired ones included, for the filters screen; a stored 0 is an old date, not "never".
    auto all = QMBRTwitterClient::getFilterArray(true);
    EXPECT_EQ(all.size(), 5u);
    EXPECT_EQ(ids(all).front(), std::to_string(never));
    EXPECT_EQ(ids(all)[1], std::to_string(zero));
    EXPECT_EQ(ids(all)[2], std::to_string(past));

    m_clock.advance(10);
    EXPECT_EQ(ids(QMBRTwitterClient::getFilterArray(false)),
              (std::vector<std::string>{std::to_string(never), std::to_string(later)}));
    m_clock.advance(1);
    EXPECT_EQ(ids(QMBRTwitterClient::getFilterArray(false)), (std::vector<std::string>{std::to_string(never)}));
}

TEST_F(FilterArray, AtMostOneHundredActiveRulesLatestExpiryLeftOut) {
    for (int i = 0; i < 99; ++i) addRule({.title = "k" + std::to_string(i)});
    const auto soon = addRule({.title = "soon", .expires = kNow + 100});
    const auto late = addRule({.title = "late", .expires = kNow + 200});
    auto active = QMBRTwitterClient::getFilterArray(false);
    ASSERT_EQ(active.size(), 100u);
    EXPECT_EQ(ids(active).back(), std::to_string(soon));
    EXPECT_EQ(QMBRTwitterClient::getFilterArray(true).size(), 101u);
    EXPECT_EQ(ids(QMBRTwitterClient::getFilterArray(true)).back(), std::to_string(late));

    // With more than 100 that never expire, the oldest of them is the one left out.
    addRule({.title = "newer"});
    const auto newest = addRule({.title = "newest"});
    active = QMBRTwitterClient::getFilterArray(false);
    ASSERT_EQ(active.size(), 100u);
    EXPECT_EQ(ids(active).front(), std::to_string(newest));
    EXPECT_EQ(ids(active).back(), "2");  // row 1 (the first added) is the oldest
}

TEST_F(FilterArray, MissingDatabaseOrTableGivesNoRules) {
    EXPECT_TRUE(QMBRTwitterClient::getFilterArray(false).empty());
    std::filesystem::create_directories(std::filesystem::path(QMBRDatabase::path()).parent_path());
    {
        auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadWriteCreate);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("CREATE TABLE unrelated (x INTEGER)"));
    }
    EXPECT_TRUE(QMBRTwitterClient::getFilterArray(true).empty());
}

TEST_F(FilterArray, ALockedDatabaseKeepsTheLastRulesReadInForce) {
    setSwitch("useFilter", true);
    const auto fog = addRule({.title = "fog"});
    const auto soon = addRule({.title = "soon gone", .expires = kNow + 5});
    const auto other = addRule({.user = "bob"});
    const auto expected = std::vector<std::string>{std::to_string(other), std::to_string(fog), std::to_string(soon)};
    ASSERT_EQ(ids(QMBRTwitterClient::getFilterArray(false)), expected);

    // A second connection holds the database exclusively: nothing can be read from it.
    auto holder = kit::sqlite::Database::open(QMBRDatabase::path());
    ASSERT_TRUE(holder);
    ASSERT_TRUE(holder->exec("BEGIN EXCLUSIVE"));
    EXPECT_EQ(ids(QMBRTwitterClient::getFilterArray(false)), expected);
    // The muted tweet stays out while the rules cannot be read.
    EXPECT_FALSE(QMBRTwitterJSONParser::parseMessage(readertest::fixture("geo_place.json"),
                                                     QMBRFilterScope::HomeTimeline, false));
    // Kept rules still expire.
    m_clock.advance(6);
    EXPECT_EQ(ids(QMBRTwitterClient::getFilterArray(false)),
              (std::vector<std::string>{std::to_string(other), std::to_string(fog)}));
    // The app's log says so, as for the other storage failures.
    const auto bytes = kit::paths::readFile(kit::log::path()).value_or(std::vector<uint8_t>{});
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("mute rules could not be read"), std::string::npos) << log;

    // Once the lock is gone, the database speaks again (here: a rule removed meanwhile stays removed).
    ASSERT_TRUE(holder->exec("DELETE FROM globalfilter WHERE user = 'bob'"));
    ASSERT_TRUE(holder->exec("COMMIT"));
    EXPECT_EQ(ids(QMBRTwitterClient::getFilterArray(false)), std::vector<std::string>{std::to_string(fog)});
}

// The rules are kept between reads: a write by another connection, or another file at the path, must
// still be seen by the very next read.
TEST_F(FilterArray, RulesWrittenOrReplacedElsewhereAreSeenByTheNextRead) {
    const auto fog = addRule({.title = "fog"});
    ASSERT_EQ(ids(QMBRTwitterClient::getFilterArray(false)), std::vector<std::string>{std::to_string(fog)});
    const auto rain = addRule({.title = "rain"});
    EXPECT_EQ(ids(QMBRTwitterClient::getFilterArray(false)),
              (std::vector<std::string>{std::to_string(rain), std::to_string(fog)}));
    {
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("UPDATE globalfilter SET expires = 1 WHERE title = 'rain'"));
    }
    EXPECT_EQ(ids(QMBRTwitterClient::getFilterArray(false)), std::vector<std::string>{std::to_string(fog)});

    // Another database put in its place (as a restore would): its rules, not the old file's.
    const std::string path = QMBRDatabase::path();
    const std::string copy = path + ".other";
    {
        auto db = kit::sqlite::Database::open(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("VACUUM INTO '" + copy + "'"));
    }
    {
        auto db = kit::sqlite::Database::open(copy);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("DELETE FROM globalfilter"));
        ASSERT_TRUE(db->exec("INSERT INTO globalfilter (accountid, title) VALUES ('1', 'snow')"));
    }
    std::filesystem::rename(copy, path);
    auto rules = QMBRTwitterClient::getFilterArray(false);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]->statusText(), std::optional<std::string>("snow"));
}

}  // namespace
