/*
 * Wraps a SQLite connection, its transactions and its prepared statements in move-only owners that
 * release what they hold when destroyed. A Database compiles SQL into a Statement, which is given
 * its values, stepped, and read by column while it stands on a row. A Transaction keeps the
 * address of its Database, so that object must stay in place until the transaction ends. Failures
 * come back as false, nullopt or Step::Error rather than as exceptions.
 */
#include "kit/foundation/Sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "kit/foundation/Log.h"

namespace kit::sqlite {

std::optional<Database> Database::open(const std::string& path, Mode mode, std::string* error) {
    // Serialized mode: SQLite takes a mutex around its calls, so threads may share the connection,
    // though its last error and change count are then shared too.
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    }
    if (mode == Mode::ReadWriteCreate && path != ":memory:" && !path.empty()) {
        // SQLite would create the file 0644; made here first, it is private from the start, and the
        // journal and WAL files SQLite adds take the database's mode.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // An existing file makes O_EXCL fail and keeps its mode. Any other failure is left for
        // sqlite3_open_v2 to report.
        if (fd >= 0) ::close(fd);
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that carries the message and must be closed.
        // The text is copied first because it belongs to that handle.
        const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        log::debug("sqlite", "cannot open " + path + ": " + reason);
        if (error) *error = reason;
        sqlite3_close(db);
        return std::nullopt;
    }
    // A locked database is retried for up to 2000 ms before a call fails as busy.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_extended_result_codes(db, 1);
    return Database(db);
}

Database::Database(Database&& o) noexcept : m_db(std::exchange(o.m_db, nullptr)) {}
Database& Database::operator=(Database&& o) noexcept {
    if (this != &o) {
        sqlite3_close_v2(m_db);
        m_db = std::exchange(o.m_db, nullptr);
    }
    return *this;
}
// The v2 close defers the real close until the last statement is finalized, so a Statement may
// outlive its Database.
Database::~Database() { sqlite3_close_v2(m_db); }

bool Database::exec(const std::string& sql) {
    if (!m_db) return false;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    log::warning("sqlite", std::string(sqlite3_errmsg(m_db)) + " in " + sql + " (" + sqlite3_db_filename(m_db, "main") + ")");
    return false;
}

std::optional<Statement> Database::prepare(const std::string& sql) {
    if (!m_db) return std::nullopt;
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement in sql is compiled. Empty or comment-only text succeeds with a null
    // stmt, which counts as failure here.
    if (sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    return Statement(stmt);
}

int64_t Database::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
int Database::changes() const { return m_db ? sqlite3_changes(m_db) : 0; }
std::string Database::lastError() const { return m_db ? sqlite3_errmsg(m_db) : "no database"; }

bool Database::tableExists(const std::string& name) {
    auto st = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    if (!st) return false;
    st->bind(1, name);
    return st->step() == Statement::Step::Row;
}

std::vector<std::string> Database::columnNames(const std::string& table) {
    std::vector<std::string> names;
    // A table name cannot be bound; the pragma's table-valued form takes it as an argument.
    auto st = prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid");
    if (!st) return names;
    st->bind(1, table);
    while (st->step() == Statement::Step::Row) names.push_back(st->text(0));
    return names;
}

std::optional<Transaction> Transaction::begin(Database& db, Kind kind) {
    // Immediate takes the write lock now, so a busy database fails here and not at a later write;
    // a plain BEGIN takes no lock until first use.
    const char* sql = kind == Kind::Immediate   ? "BEGIN IMMEDIATE"
                      : kind == Kind::Exclusive ? "BEGIN EXCLUSIVE"
                                                : "BEGIN";
    if (!db.exec(sql)) return std::nullopt;
    return Transaction(db);
}

Transaction::Transaction(Transaction&& o) noexcept : m_db(std::exchange(o.m_db, nullptr)) {}

Transaction::~Transaction() { rollback(); }

// Ends the transaction either way: a COMMIT that fails as busy leaves it open in SQLite, hence the
// rollback. A second call returns false.
bool Transaction::commit() {
    if (!m_db) return false;
    if (m_db->exec("COMMIT")) {
        m_db = nullptr;
        return true;
    }
    rollback();
    return false;
}

void Transaction::rollback() {
    if (!m_db) return;
    // Once SQLite has rolled back by itself (some errors do), there is nothing left to end.
    if (!sqlite3_get_autocommit(m_db->handle())) m_db->exec("ROLLBACK");
    // Cleared even if ROLLBACK failed, so the destructor does not try again.
    m_db = nullptr;
}

Statement::Statement(Statement&& o) noexcept
    : m_stmt(std::exchange(o.m_stmt, nullptr)), m_bindFailed(o.m_bindFailed) {}
Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(o.m_stmt, nullptr);
        m_bindFailed = o.m_bindFailed;
    }
    return *this;
}
Statement::~Statement() { sqlite3_finalize(m_stmt); }

// SQLITE_TRANSIENT has SQLite copy the bytes, so text may be a temporary. A bad index, or binding
// after a step without reset(), sets m_bindFailed, which step() checks.
Statement& Statement::bind(int index, const std::string& text) {
    if (sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        m_bindFailed = true;
    return *this;
}
Statement& Statement::bind(int index, const char* text) {
    return text ? bind(index, std::string(text)) : bindNull(index);
}
Statement& Statement::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) m_bindFailed = true;
    return *this;
}
Statement& Statement::bind(int index, double value) {
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK) m_bindFailed = true;
    return *this;
}
Statement& Statement::bindNull(int index) {
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) m_bindFailed = true;
    return *this;
}
Statement& Statement::bindBlob(int index, const std::vector<uint8_t>& bytes) {
    if (sqlite3_bind_blob(m_stmt, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        m_bindFailed = true;
    return *this;
}
Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, *text) : bindNull(index);
}

Statement::Step Statement::step() {
    // An unbound parameter counts as NULL, so running on would query or store the wrong value. The
    // refusal lasts until reset().
    if (m_bindFailed) {
        log::warning("sqlite", std::string("a value could not be bound in ") + (sqlite3_sql(m_stmt) ? sqlite3_sql(m_stmt) : "?"));
        return Step::Error;
    }
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return Step::Row;
    if (rc == SQLITE_DONE) return Step::Done;
    // The SQL text has no values in it (they are bound), so it is safe to log.
    sqlite3* db = sqlite3_db_handle(m_stmt);
    log::warning("sqlite", std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + " in " +
                               (sqlite3_sql(m_stmt) ? sqlite3_sql(m_stmt) : "?") + " (" + sqlite3_db_filename(db, "main") + ")");
    return Step::Error;
}

bool Statement::run() {
    for (;;) {
        Step s = step();
        if (s == Step::Done) return true;
        if (s == Step::Error) return false;
    }
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps the bound values; clearing them means each parameter must be bound again
    // before the next run.
    sqlite3_clear_bindings(m_stmt);
    m_bindFailed = false;
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }
bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

// Ask before reading the value: a converting read such as text() on an integer leaves the reported
// type undefined.
int Statement::columnType(int column) const { return sqlite3_column_type(m_stmt, column); }

std::string Statement::text(int column) const {
    const unsigned char* t = sqlite3_column_text(m_stmt, column);
    if (!t) return {};
    // The length is asked for after sqlite3_column_text, so it counts the UTF-8 form. The copy is
    // needed because the next step or reset invalidates the pointer.
    return std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(m_stmt, column)));
}
std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}
// SQLite converts other types: NULL reads as 0 and the text "12abc" as 12.
int64_t Statement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }
double Statement::real(int column) const { return sqlite3_column_double(m_stmt, column); }
std::vector<uint8_t> Statement::blob(int column) const {
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, column));
    int n = sqlite3_column_bytes(m_stmt, column);
    // NULL and a zero-length blob both end here; isNull() tells them apart.
    if (!p || n <= 0) return {};
    return std::vector<uint8_t>(p, p + n);
}

}  // namespace kit::sqlite
