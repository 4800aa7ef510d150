// QMBRTwitterClient: reading the mute rules from the database.
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>

#include "kit/foundation/Date.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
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
    std::fprintf(stderr, "corvana: the mute rules could not be read (%s); the last rules read stay in force\n",
                 reason.c_str());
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

}  // namespace

std::vector<std::shared_ptr<QMBRFilter>> QMBRTwitterClient::getFilterArray(bool all) {
    std::vector<std::shared_ptr<QMBRFilter>> filters;
    const std::string path = QMBRDatabase::path();
    const std::string account = kit::UserDefaults::standardUserDefaults().stringForKey("accountId").value_or("");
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
    auto db = kit::sqlite::Database::open(path, kit::sqlite::Database::Mode::ReadOnly, &error);
    if (!db) return failed(error);
    sqlite3_busy_timeout(db->handle(), kBusyWaitMilliseconds);
    std::string sql = kColumns;
    if (!all) sql += " AND (expires IS NULL OR expires >= ?)";
    sql += " ORDER BY expires ASC, id DESC";
    if (!all) sql += " LIMIT " + std::to_string(kActiveFilterLimit);
    auto statement = db->prepare(sql);
    if (!statement) {
        // A database without the filter table holds no rules; anything else (busy, locked, damaged) is a
        // failure to read them.
        if (sqlite3_errcode(db->handle()) != SQLITE_ERROR) return failed(db->lastError());
        lastRulesRead().remember(key, filters);
        return filters;
    }
    statement->bind(1, account);
    if (!all) statement->bind(2, now);
    for (;;) {
        const auto step = statement->step();
        if (step == kit::sqlite::Statement::Step::Done) break;
        if (step == kit::sqlite::Statement::Step::Error) return failed(db->lastError());
        filters.push_back(filterFromRow(*statement));
    }
    lastRulesRead().remember(key, filters);
    return filters;
}
