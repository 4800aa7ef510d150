// Lookups of the signed-in accounts in the accounts table. Each opens its own read-only
// connection, so they may run on any thread; every failure reads as "no such account".
#include "kit/foundation/Sqlite.h"
#include "model/QMBRAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRUser.h"

using kit::sqlite::Database;
using kit::sqlite::Statement;

namespace {

std::optional<Database> openForReading() {
    // Read-only: a lookup must never leave an empty database file behind.
    return Database::open(QMBRDatabase::path(), Database::Mode::ReadOnly);
}

}  // namespace

kit::OAuthToken QMBRAccount::userTokenForAccount(const std::string& accountRowId) {
    kit::OAuthToken token;
    auto db = openForReading();
    if (!db) return token;
    // The two columns are crossed: secretkey holds the token key, publickey the secret (by reference).
    auto st = db->prepare("SELECT secretkey, publickey FROM accounts WHERE id = ?");
    if (!st) return token;
    st->bind(1, accountRowId);
    std::optional<std::string> secretColumn;
    while (st->step() == Statement::Step::Row) {
        token.key = st->text(0);
        secretColumn = st->text(1);
    }
    if (secretColumn) token.secret = QMBRDatabase::resolveSecret(*secretColumn);
    return token;
}

std::optional<std::string> QMBRAccount::userNumberAccount(const std::string& accountRowId) {
    auto db = openForReading();
    if (!db) return std::nullopt;
    auto st = db->prepare("SELECT userid FROM accounts WHERE id = ?");
    if (!st) return std::nullopt;
    st->bind(1, accountRowId);
    std::optional<std::string> number;
    while (st->step() == Statement::Step::Row) number = st->text(0);
    return number;
}

std::vector<std::shared_ptr<QMBRUser>> QMBRAccount::getAccounts() {
    std::vector<std::shared_ptr<QMBRUser>> users;
    auto db = openForReading();
    if (!db) return users;
    auto st = db->prepare("SELECT id, screenname, userid, photourl, bannerurl, fullname FROM accounts ORDER BY id ASC");
    if (!st) return users;
    while (st->step() == Statement::Step::Row) {
        auto user = QMBRUser::init();
        user->setScreen_name(st->text(1));
        user->setIconForURL(st->text(3));
        user->setProfile_image_url(st->text(3));
        user->setBanner_url(st->text(4));
        // Accounts are named by their row id wherever a client acts for one, not by the Twitter id.
        user->setUser_id(std::to_string(st->int64(0)));
        user->setName(st->text(5));
        users.push_back(std::move(user));
    }
    return users;
}
