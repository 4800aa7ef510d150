#pragma once
// A thin RAII layer over the SQLite C API: one connection, prepared statements with bound
// values (never values pasted into SQL), and results read by column.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kit::sqlite {

class Statement;

class Database {
public:
    enum class Mode { ReadWrite, ReadWriteCreate, ReadOnly };

    // Opens the file; nullopt (with the reason in *error) when it cannot be opened.
    static std::optional<Database> open(const std::string& path, Mode mode = Mode::ReadWrite,
                                        std::string* error = nullptr);
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Runs SQL without parameters (schema statements). False on failure; see lastError().
    bool exec(const std::string& sql);
    // Prepares one statement; nullopt on a syntax error or a missing table.
    std::optional<Statement> prepare(const std::string& sql);
    int64_t lastInsertRowId() const;
    int changes() const;
    std::string lastError() const;
    // True when a table of that name exists.
    bool tableExists(const std::string& name);
    // Column names of a table, in order (empty when the table does not exist).
    std::vector<std::string> columnNames(const std::string& table);

    sqlite3* handle() const { return m_db; }

private:
    explicit Database(sqlite3* db) : m_db(db) {}
    sqlite3* m_db = nullptr;
};

// A transaction that ends with its scope: committed when commit() is called and succeeds, rolled back
// on every other way out (an early return, a failed step, an exception), so no path leaves it open.
class Transaction {
public:
    enum class Kind { Deferred, Immediate, Exclusive };

    // Begins a transaction on db, which must outlive it; nullopt when BEGIN fails (a busy database).
    static std::optional<Transaction> begin(Database& db, Kind kind = Kind::Immediate);
    Transaction(Transaction&& o) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // True when the changes are stored; a failed COMMIT rolls back.
    bool commit();
    void rollback();
    bool isOpen() const { return m_db != nullptr; }

private:
    explicit Transaction(Database& db) : m_db(&db) {}
    Database* m_db = nullptr;
};

class Statement {
public:
    enum class Step { Row, Done, Error };

    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1, as in SQLite.
    Statement& bind(int index, const std::string& text);
    Statement& bind(int index, const char* text);
    Statement& bind(int index, int64_t value);
    Statement& bind(int index, int value) { return bind(index, int64_t(value)); }
    Statement& bind(int index, double value);
    Statement& bindNull(int index);
    Statement& bindBlob(int index, const std::vector<uint8_t>& bytes);
    // Binds nothing-or-text: null when the optional is empty.
    Statement& bind(int index, const std::optional<std::string>& text);
    bool bindFailed() const { return m_bindFailed; }

    Step step();
    // Steps to the end; false when any step failed.
    bool run();
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    // The stored kind of a column's value: SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int columnType(int column) const;
    // Text of a column; empty for NULL.
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    int64_t int64(int column) const;
    double real(int column) const;
    std::vector<uint8_t> blob(int column) const;

private:
    friend class Database;
    explicit Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    sqlite3_stmt* m_stmt = nullptr;
    bool m_bindFailed = false;
};

}  // namespace kit::sqlite
