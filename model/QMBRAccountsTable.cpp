/*
 * Keeps signed-in accounts as table rows whose token secrets sit in the keychain, named by row id,
 * with a reference in the row. Storing a sign-in first looks for a matching row, then updates it
 * or inserts a new one. signInFromStoredRows() works in the other direction, resolving a row's
 * reference and handing the token, name and ids back to the current account.
 */
#include "model/QMBRAccountsTable.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/Keychain.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"

using kit::sqlite::Database;
using kit::sqlite::Statement;

namespace QMBRAccountsTable {

namespace {

std::optional<Database> openForWriting() { return Database::open(QMBRDatabase::path(), Database::Mode::ReadWrite); }

}  // namespace

std::vector<Row> load() {
    std::vector<Row> rows;
    auto db = Database::open(QMBRDatabase::path(), Database::Mode::ReadOnly);
    if (!db) return rows;
    auto st = db->prepare(
        "SELECT id, screenname, password, secretkey, publickey, userid, sleep, sleep_start, sleep_end, photourl, "
        "bannerurl, followers, following, fullname FROM accounts ORDER BY id ASC");
    if (!st) return rows;
    while (st->step() == Statement::Step::Row) {
        Row r;
        // The indexes follow the order of the SELECT list, so a column added in its middle shifts
        // those after it.
        r.id = st->int64(0);
        r.screenName = st->text(1);
        r.password = st->text(2);
        r.tokenKey = st->text(3);
        r.secretReference = st->text(4);
        r.userId = st->text(5);
        r.sleep = st->text(6);
        r.sleepStart = st->text(7);
        r.sleepEnd = st->text(8);
        r.photoUrl = st->text(9);
        r.bannerUrl = st->text(10);
        r.followers = st->text(11);
        r.following = st->text(12);
        r.fullName = st->text(13);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::optional<int64_t> storeSignedIn(const std::string& screenName, const std::string& userId,
                                     const kit::OAuthToken& token) {
    // A row without a screen name would be of no use later, as signInFromStoredRows() skips it.
    if (screenName.empty()) return std::nullopt;
    std::optional<int64_t> existing;
    {
        // The lookup's connection and statement end with this block, so neither is held during the
        // writes below.
        auto db = openForWriting();
        if (!db) return std::nullopt;
        // The same Twitter user, or a row under that name that belongs to no other known user; a
        // match by id wins over one by name.
        auto st = db->prepare(
            "SELECT id FROM accounts WHERE (?1 <> '' AND userid = ?1) OR "
            "(lower(screenname) = lower(?2) AND (userid = '' OR ?1 = '' OR userid = ?1)) "
            "ORDER BY (?1 <> '' AND userid = ?1) DESC, id ASC LIMIT 1");
        if (!st) return std::nullopt;
        // Each parameter is bound once though the query repeats it. For id "42" and name "Ann", a
        // row with userid "42" beats a row "ann" without a userid, and a row "ann" with userid "7"
        // does not match at all. With an empty id only the name counts, and the lowest row id
        // wins.
        st->bind(1, userId).bind(2, screenName);
        if (st->step() == Statement::Step::Row) existing = st->int64(0);
    }
    if (!existing) {
        auto row = QMBRDatabase::insertAccount(screenName, token);
        if (!row) return std::nullopt;
        // insertAccount() takes no user id, so a known one is written in a second step.
        if (!userId.empty()) {
            auto db = openForWriting();
            auto st = db ? db->prepare("UPDATE accounts SET userid = ? WHERE id = ?") : std::nullopt;
            if (st) st->bind(1, userId).bind(2, *row).run();
        }
        return row;
    }

    const std::string item = std::to_string(*existing);
    // The secret first: a row pointing at a secret that was not written would sign nothing.
    if (!token.secret.empty() && !kit::Keychain::shared().setString(QMBRDatabase::kSecretService, item, token.secret))
        return std::nullopt;
    auto db = openForWriting();
    if (!db) return std::nullopt;
    auto st = db->prepare(
        "UPDATE accounts SET screenname = ?, secretkey = ?, publickey = ?, "
        "userid = CASE WHEN ? <> '' THEN ? ELSE userid END WHERE id = ?");
    if (!st) return std::nullopt;
    // Row 12 gets the prefix followed by "12", the name its keychain item was stored under. An
    // empty secret gives an empty reference.
    const std::string reference = token.secret.empty() ? "" : QMBRDatabase::kSecretReferencePrefix + item;
    // userId is bound twice because the CASE both tests and assigns it. An empty one keeps the
    // stored userid, so signing in without an id does not erase it.
    st->bind(1, screenName).bind(2, token.key).bind(3, reference).bind(4, userId).bind(5, userId).bind(6, *existing);
    if (!st->run()) return std::nullopt;
    return existing;
}

// The screen name is compared as given, without the lower() that storeSignedIn() applies to both
// sides.
bool updateProfile(const Profile& p) {
    auto db = openForWriting();
    if (!db) return false;
    auto st = db->prepare(
        "UPDATE accounts SET photourl = ?, userid = ?, bannerurl = ?, followers = ?, following = ?, fullname = ? "
        "WHERE screenname = ?");
    if (!st) return false;
    st->bind(1, p.photoUrl.value_or(""))
        .bind(2, p.userId.value_or(""))
        .bind(3, p.bannerUrl.value_or(""))
        .bind(4, std::to_string(p.followers))
        .bind(5, std::to_string(p.following))
        .bind(6, p.fullName.value_or(""))
        .bind(7, p.screenName);
    return st->run();
}

bool remove(int64_t rowId) {
    auto db = openForWriting();
    if (!db) return false;
    const std::string id = std::to_string(rowId);
    bool ok = true;
    // Drafts and hashtags name their account by its row id as text.
    for (const char* sql : {"DELETE FROM accounts WHERE id = ?", "DELETE FROM drafts WHERE accountid = ?",
                            "DELETE FROM hashtags WHERE accountid = ?"}) {
        auto st = db->prepare(sql);
        if (!st) {
            kit::log::debug("accounts", std::string("could not prepare: ") + sql);
            ok = false;
            // One statement that cannot be prepared does not keep the other tables from being
            // cleared; ok remembers the failure.
            continue;
        }
        st->bind(1, id);
        // run() stands first so that it is called even when ok is already false. With the operands
        // swapped, one failure would skip the remaining deletions.
        ok = st->run() && ok;
    }
    kit::Keychain::shared().removeItem(QMBRDatabase::kSecretService, id);
    return ok;
}

bool signInFromStoredRows() {
    QMBRAccount& account = QMBRAccount::sharedInstance();
    if (account.valid()) return false;
    // Rows come in ascending id, so the lowest usable one wins: if row 1 lacks its secret and row
    // 4 is whole, row 4 becomes current.
    for (const auto& row : load()) {
        const kit::OAuthToken token{row.tokenKey, QMBRDatabase::resolveSecret(row.secretReference)};
        // setUserToken() must stay last in this condition because it writes: it is reached only
        // for a row with name, key and secret. If storing fails, the next row is tried.
        if (row.screenName.empty() || token.key.empty() || token.secret.empty() || !account.setUserToken(token))
            continue;
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        // The token is already current here; the row id, screen name and user id follow so that
        // they all describe the same row.
        QMBRCurrentAccount::setRowId(row.id);
        account.setScreenName(row.screenName);
        account.setUserId(row.userId);
        defaults.synchronize();
        kit::log::info("accounts", "signed in again with the first stored account after the settings were lost");
        return true;
    }
    return false;
}

}  // namespace QMBRAccountsTable
