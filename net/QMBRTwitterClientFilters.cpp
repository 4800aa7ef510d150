// QMBRTwitterClient: reading the mute rules from the database.
#include <cmath>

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

}  // namespace

std::vector<std::shared_ptr<QMBRFilter>> QMBRTwitterClient::getFilterArray(bool all) {
    std::vector<std::shared_ptr<QMBRFilter>> filters;
    auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadOnly);
    if (!db) return filters;
    std::string sql = kColumns;
    if (!all) sql += " AND (expires IS NULL OR expires >= ?)";
    sql += " ORDER BY expires ASC, id DESC";
    if (!all) sql += " LIMIT " + std::to_string(kActiveFilterLimit);
    auto statement = db->prepare(sql);
    if (!statement) return filters;
    statement->bind(1, kit::UserDefaults::standardUserDefaults().stringForKey("accountId").value_or(""));
    // Active up to and including the second a rule expires.
    if (!all) statement->bind(2, std::round(kit::Date::now().timeIntervalSince1970()));
    while (statement->step() == kit::sqlite::Statement::Step::Row) filters.push_back(filterFromRow(*statement));
    return filters;
}
