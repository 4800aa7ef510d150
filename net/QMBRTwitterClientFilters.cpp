// QMBRTwitterClient: reading the mute rules from the database.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "kit/foundation/Date.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Sqlite.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"
#include "net/QMBRTwitterClient.h"

namespace {

constexpr const char* kColumns =
    "SELECT id, accountid, title, appsource, user, expires, searchposition, wholeword, casesensitive, regex "
    "FROM globalfilter WHERE accountid = ?";

std::shared_ptr<QMBRFilter> filterFromRow(const kit::sqlite::Statement& row) {
    auto f = QMBRFilter::init();
    f->setDbId(row.text(0));
    const std::string title = row.text(2), appsource = row.text(3), user = row.text(4);
    if (!user.empty()) {
        f->setScreenName(user);
    } else if (!appsource.empty()) {
        f->setAppSource(appsource);
    } else {
        f->setStatusText(title);
    }
    // A stored 0 (or anything not after 1970) counts as long expired, never as "never".
    if (!row.isNull(5)) {
        const double expires = row.real(5);
        if (expires > 0) f->setExpires(kit::Date(std::round(expires)));
    }
    f->setPosition(int32_t(row.int64(6)));
    f->setWholeWord(row.int64(7) == 1);
    f->setCaseSensitive(row.int64(8) == 1);
    f->setRegularExpression(row.int64(9) == 1);
    return f;
}

// A read that could not finish: the database is locked by another connection, or unreadable.
void logFilterReadFailure(const std::string& reason) {
    kit::log::error("filters", "the mute rules could not be read (" + reason + "); the last rules read stay in force");
}

// The last rules read, per database file, account and kind of list. A read that fails answers these
// instead of nothing: with no rules, every muted tweet would show while the database is busy.
class LastRulesRead {
public:
    using Key = std::tuple<std::string, std::string, bool>;

    void remember(const Key& key, const std::vector<std::shared_ptr<QMBRFilter>>& filters) {
        std::lock_guard lock(m_mutex);
        auto& kept = m_rules[key];
        kept.clear();
        for (const auto& f : filters) kept.push_back(*f);
    }
    // Copies (callers own what they get); for the active list, without the rules that have expired since.
    std::vector<std::shared_ptr<QMBRFilter>> recall(const Key& key, bool all, double now) const {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<QMBRFilter>> out;
        auto it = m_rules.find(key);
        if (it == m_rules.end()) return out;
        for (const QMBRFilter& f : it->second) {
            if (!all && f.expires() && f.expires()->timeIntervalSince1970() < now) continue;
            out.push_back(std::make_shared<QMBRFilter>(f));
        }
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::map<Key, std::vector<QMBRFilter>> m_rules;
};

LastRulesRead& lastRulesRead() {
    static LastRulesRead instance;
    return instance;
}

// How long a read waits for another connection's lock: the reader runs on the main thread and has the
// last rules to fall back on, so it does not hold the interface for long.
constexpr int kBusyWaitMilliseconds = 250;

// A rule as stored, with what the active-list query compares: the raw expiry.
struct StoredRule {
    std::shared_ptr<QMBRFilter> filter;
    enum class Expiry { Never, At, Text } expiry = Expiry::Never;
    double expires = 0;

    bool activeAt(double now) const {
        // As SQLite's "expires IS NULL OR expires >= ?": text sorts after every number.
        return expiry != Expiry::At || expires >= now;
    }
};

// One read-only connection to the database, kept open between reads, with the rows it last read per
// account. Every page of tweets asks for the rules; opening the file and preparing the query cost more
// than the query, and the rows rarely change. They are read again when another connection has written
// the file since (SQLite's data version), and the connection is opened anew when the file at the path is
// another one (replaced or removed).
class RulesConnection {
public:
    // The account's rows in list order (no expiry, never-expiring first, then the earliest to expire;
    // newest first among equals); nullopt with the reason when the database cannot be read now.
    std::optional<std::vector<StoredRule>> rows(const std::string& path, const std::string& account, std::string& error) {
        std::lock_guard lock(m_mutex);
        if (!current(path) && !reopen(path, error)) return std::nullopt;
        if (!m_versionQuery) m_versionQuery = m_db->prepare("PRAGMA data_version");
        if (!m_versionQuery || m_versionQuery->step() != kit::sqlite::Statement::Step::Row) {
            error = m_db->lastError();
            if (m_versionQuery) m_versionQuery->reset();
            return std::nullopt;
        }
        const int64_t seen = m_versionQuery->int64(0);
        m_versionQuery->reset();  // no read transaction stays open between reads
        if (seen != m_version) {
            m_rows.clear();
            m_version = seen;
        }
        if (auto it = m_rows.find(account); it != m_rows.end()) return it->second;
        auto statement = m_db->prepare(std::string(kColumns) + " ORDER BY expires ASC, id DESC");
        std::vector<StoredRule> read;
        if (!statement) {
            // A database without the filter table holds no rules; anything else (busy, locked, damaged) is a
            // failure to read them.
            if (sqlite3_errcode(m_db->handle()) != SQLITE_ERROR) {
                error = m_db->lastError();
                return std::nullopt;
            }
            return m_rows[account] = std::move(read);
        }
        statement->bind(1, account);
        for (;;) {
            const auto step = statement->step();
            if (step == kit::sqlite::Statement::Step::Done) break;
            if (step == kit::sqlite::Statement::Step::Error) {
                error = m_db->lastError();
                return std::nullopt;
            }
            StoredRule rule{filterFromRow(*statement)};
            switch (statement->columnType(5)) {
            case SQLITE_NULL: rule.expiry = StoredRule::Expiry::Never; break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT: rule.expiry = StoredRule::Expiry::At, rule.expires = statement->real(5); break;
            default: rule.expiry = StoredRule::Expiry::Text; break;
            }
            read.push_back(std::move(rule));
        }
        return m_rows[account] = std::move(read);
    }

private:
    // True while the open connection is to the file now at the path.
    bool current(const std::string& path) const {
        if (!m_db || path != m_path || m_fd < 0) return false;
        struct stat atPath {}, held {};
        if (::stat(path.c_str(), &atPath) != 0 || ::fstat(m_fd, &held) != 0) return false;
        return held.st_nlink > 0 && held.st_dev == atPath.st_dev && held.st_ino == atPath.st_ino;
    }

    bool reopen(const std::string& path, std::string& error) {
        close();
        auto db = kit::sqlite::Database::open(path, kit::sqlite::Database::Mode::ReadOnly, &error);
        if (!db) return false;
        sqlite3_busy_timeout(db->handle(), kBusyWaitMilliseconds);
        // Held only to tell whether the file at the path is still the one this connection reads.
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            error = "the database file could not be opened";
            return false;
        }
        m_db.emplace(std::move(*db));
        m_path = path;
        return true;
    }

    void close() {
        m_versionQuery.reset();
        m_db.reset();
        m_rows.clear();
        m_version = -1;
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    std::mutex m_mutex;
    std::optional<kit::sqlite::Database> m_db;
    std::optional<kit::sqlite::Statement> m_versionQuery;  // prepared once per connection
    std::string m_path;
    int m_fd = -1;
    int64_t m_version = -1;
    std::map<std::string, std::vector<StoredRule>> m_rows;
};

RulesConnection& rulesConnection() {
    static RulesConnection* instance = new RulesConnection;  // used by reader threads until exit
    return *instance;
}

}  // namespace

std::vector<std::shared_ptr<QMBRFilter>> QMBRTwitterClient::getFilterArray(bool all) {
    std::vector<std::shared_ptr<QMBRFilter>> filters;
    const std::string path = QMBRDatabase::path();
    const std::string account = QMBRCurrentAccount::rowIdText();
    const LastRulesRead::Key key{path, account, all};
    // Active up to and including the second a rule expires.
    const double now = std::round(kit::Date::now().timeIntervalSince1970());
    auto failed = [&](const std::string& reason) {
        logFilterReadFailure(reason);
        return lastRulesRead().recall(key, all, now);
    };

    // No database yet is no rules, not a failure.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (ec) return failed(ec.message());
        lastRulesRead().remember(key, filters);
        return filters;
    }
    std::string error;
    auto rows = rulesConnection().rows(path, account, error);
    if (!rows) return failed(error);
    for (const StoredRule& rule : *rows) {
        if (!all && !rule.activeAt(now)) continue;
        if (!all && filters.size() >= size_t(kActiveFilterLimit)) break;
        // Copies: callers own what they get.
        filters.push_back(std::make_shared<QMBRFilter>(*rule.filter));
    }
    lastRulesRead().remember(key, filters);
    return filters;
}
