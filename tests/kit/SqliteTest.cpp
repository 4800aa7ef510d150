/*
 * Checks the SQLite wrapper against real database files: exact storage of bound values, failures
 * reported through return values, transactions that end with their scope, and the permissions of a
 * new file. Each test declares its TempDir first, so the connections and statements declared after
 * it are destroyed before the directory is removed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sqlite3.h>

#include "kit/foundation/Sqlite.h"
#include "tests/support/TempHome.h"

using kit::sqlite::Database;
using kit::sqlite::Statement;

namespace {
struct TempDir {
    corvana::testing::TempHome home;  // failures are logged under the home, never the user's own
    std::filesystem::path path;
    TempDir() {
        // mkdtemp writes the chosen name over the six X's, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/corvana-sqlite-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};
}  // namespace

TEST(Sqlite, BoundValuesAreStoredAndFoundExactly) {
    TempDir dir;
    auto db = Database::open((dir.path / "t.sql").string(), Database::Mode::ReadWriteCreate);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE f (id INTEGER PRIMARY KEY, text TEXT, n INTEGER, x REAL)"));
    // Quotes, LIKE wildcards and a whole statement would all go wrong if pasted into the SQL text.
    // The empty string must be stored as text: as NULL it would never satisfy the "text = ?"
    // lookup below.
    const std::string tricky[] = {"o'brien", "100%_done", "'; DROP TABLE f; --", "\"quoted\"", "emoji 🐦", ""};
    for (const auto& t : tricky) {
        auto ins = db->prepare("INSERT INTO f (text, n, x) VALUES (?, ?, ?)");
        ASSERT_TRUE(ins);
        // Parameters count from 1, while the result columns read below count from 0. 0.5 has an
        // exact binary form, so it can be compared with plain equality.
        ins->bind(1, t).bind(2, int64_t(INT64_MAX)).bind(3, 0.5);
        ASSERT_TRUE(ins->run()) << db->lastError();
    }
    EXPECT_TRUE(db->tableExists("f"));
    for (const auto& t : tricky) {
        auto sel = db->prepare("SELECT text, n, x FROM f WHERE text = ?");
        sel->bind(1, t);
        ASSERT_EQ(sel->step(), Statement::Step::Row) << t;
        EXPECT_EQ(sel->text(0), t);
        EXPECT_EQ(sel->int64(1), INT64_MAX);
        EXPECT_EQ(sel->real(2), 0.5);
        // A second row here would mean the value matched more than itself.
        EXPECT_EQ(sel->step(), Statement::Step::Done);
    }
    EXPECT_EQ(db->lastInsertRowId(), 6);
    EXPECT_EQ(db->columnNames("f"), (std::vector<std::string>{"id", "text", "n", "x"}));
    EXPECT_TRUE(db->columnNames("nope").empty());
}

TEST(Sqlite, FailuresAreReportedNotThrown) {
    TempDir dir;
    std::string error;
    // SQLite creates a missing file but not a missing parent directory, so even the creating mode
    // fails here.
    EXPECT_FALSE(Database::open((dir.path / "missing" / "x.sql").string(), Database::Mode::ReadWriteCreate, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Database::open((dir.path / "absent.sql").string(), Database::Mode::ReadWrite));

    auto garbage = dir.path / "garbage.sql";
    std::ofstream(garbage) << std::string(4096, 'x');
    auto db = Database::open(garbage.string());
    ASSERT_TRUE(db);  // SQLite only notices on first use
    EXPECT_FALSE(db->exec("CREATE TABLE t (a)"));
    EXPECT_FALSE(db->prepare("SELECT * FROM t"));
    EXPECT_FALSE(db->tableExists("t"));

    auto ok = Database::open((dir.path / "ok.sql").string(), Database::Mode::ReadWriteCreate);
    EXPECT_FALSE(ok->prepare("SELEC nonsense"));
    ok->exec("CREATE TABLE u (a UNIQUE)");
    auto ins = ok->prepare("INSERT INTO u VALUES (?)");
    ins->bind(1, 1);
    EXPECT_TRUE(ins->run());
    // SQLite takes new bindings only on a statement that has been reset. With the reset, the
    // second run fails for the duplicate 1 under UNIQUE and not for a refused bind.
    ins->reset();
    ins->bind(1, 1);
    EXPECT_FALSE(ins->run());
}

TEST(Sqlite, TransactionCommitsOnlyWhenToldAndRollsBackOnEveryOtherExit) {
    TempDir dir;
    const std::string path = (dir.path / "t.sql").string();
    auto db = Database::open(path, Database::Mode::ReadWriteCreate);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE t (v INTEGER)"));
    // Counts through a connection of its own, because db would also see its own uncommitted rows.
    // A fresh reader sees just what was committed.
    auto count = [&] {
        auto reader = Database::open(path, Database::Mode::ReadOnly);
        auto st = reader->prepare("SELECT COUNT(*) FROM t");
        st->step();
        return st->int64(0);
    };
    auto insert = [&](int v) {
        auto st = db->prepare("INSERT INTO t (v) VALUES (?)");
        st->bind(1, v);
        return st->run();
    };

    {
        auto tx = kit::sqlite::Transaction::begin(*db);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(insert(1));
        // An early return: nothing committed.
    }
    EXPECT_EQ(count(), 0);
    // SQLite refuses BEGIN inside an open transaction, so success here shows that leaving the
    // scope ended the earlier one.
    EXPECT_TRUE(db->exec("BEGIN")) << "the abandoned transaction was left open";
    ASSERT_TRUE(db->exec("ROLLBACK"));

    {
        auto tx = kit::sqlite::Transaction::begin(*db);
        ASSERT_TRUE(insert(2));
        EXPECT_TRUE(tx->commit());
        EXPECT_FALSE(tx->isOpen());
    }
    EXPECT_EQ(count(), 1);

    // A second writer cannot begin while the first holds the write lock.
    auto tx = kit::sqlite::Transaction::begin(*db);
    ASSERT_TRUE(tx);
    auto other = Database::open(path);
    // With no busy timeout the lock conflict is reported at once instead of being waited out.
    sqlite3_busy_timeout(other->handle(), 0);
    // This holds only if begin takes the write lock straight away. A plain BEGIN defers locking
    // until the first access and would succeed here.
    EXPECT_FALSE(kit::sqlite::Transaction::begin(*other));
    tx->rollback();
    EXPECT_TRUE(kit::sqlite::Transaction::begin(*other));
}

TEST(Sqlite, NewDatabaseFilesArePrivate) {
    TempDir dir;
    const std::string path = (dir.path / "private.sql").string();
    auto db = Database::open(path, Database::Mode::ReadWriteCreate);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE t (v)"));
    // The match is exact, 0600: a file left at 0644, SQLite's usual creation mode, would fail on
    // the group and other read bits.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
