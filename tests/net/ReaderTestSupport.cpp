/*
 * Writes one mute rule straight into the app's database file, creating the file and its filter
 * table first if needed, so reader tests run against real stored rows.
 */
#include "tests/net/ReaderTestSupport.h"

#include "kit/foundation/Sqlite.h"
#include "model/QMBRDatabase.h"

namespace readertest {

int64_t ReaderTest::addRule(const Row& row) {
    QMBRDatabase::createEditableCopyOfDatabaseIfNeeded();
    EXPECT_TRUE(QMBRDatabase::checkFilterTableExists());
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    EXPECT_TRUE(db);
    if (!db) return -1;
    auto st = db->prepare(
        "INSERT INTO globalfilter (accountid, title, user, appsource, expires, searchposition, wholeword, "
        "casesensitive, regex) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    EXPECT_TRUE(st);
    if (!st) return -1;
    st->bind(1, row.accountid).bind(2, row.title).bind(3, row.user).bind(4, row.appsource);
    // A missing expiry is stored as NULL, which keeps it distinct from an expiry of 0.
    if (row.expires) st->bind(5, *row.expires);
    else st->bindNull(5);
    st->bind(6, row.position).bind(7, row.wholeword).bind(8, row.casesensitive).bind(9, row.regex);
    EXPECT_TRUE(st->run());
    return db->lastInsertRowId();
}

}  // namespace readertest
