/*
 * Brings the SQLite file up to the current schema at launch and keeps the accounts' token secrets
 * in the keychain instead of the file. runLaunchChecks first moves a lost file aside or puts the
 * template in place, then runs the table checks, and stores the new schema level only when they
 * have succeeded. The checks share that stored level: it decides whether a table is created, gains
 * columns or is left alone. For secrets, the publickey column holds a prefixed reference to a
 * keychain item, written by insertAccount and moveSecretsToKeychain and followed by resolveSecret.
 */
#include "model/QMBRDatabase.h"

#include <sqlite3.h>

#include <filesystem>
#include <vector>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/SetAside.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/Keychain.h"
#include "model/QMBRCurrentAccount.h"

using kit::sqlite::Database;
using kit::sqlite::Statement;

namespace {

constexpr const char* kKey = "INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL";
// SQLite adds a NOT NULL column to an existing table only if it has a non-null default, so the
// defaults here and in kFlag are what let addColumn use these types. Rows already in the table
// read as the default.
constexpr const char* kText = "VARCHAR NOT NULL DEFAULT ''";
constexpr const char* kFlag = "INTEGER NOT NULL DEFAULT 0";
// Nullable and without a default, so a filter row written without "expires" holds NULL there, not
// empty text.
constexpr const char* kDate = "DATETIME";

// Each list serves twice: createTable writes its columns in order, and addColumn looks up a type
// in it. A new column therefore needs an entry here for new files and a name in the matching check
// for existing ones.
struct Column {
    const char* name;
    const char* type;
};
using Columns = std::vector<Column>;

const Columns& accountsColumns() {
    static const Columns c = {{"id", kKey},          {"screenname", kText},  {"password", kText},
                              {"secretkey", kText},  {"publickey", kText},   {"photourl", kText},
                              {"userid", kText},     {"sleep", kText},       {"sleep_start", kText},
                              {"sleep_end", kText},  {"appid", kText},       {"followers", kText},
                              {"following", kText},  {"bannerurl", kText},   {"fullname", kText}};
    return c;
}
const Columns& draftsColumns() {
    static const Columns c = {
        {"id", kKey}, {"accountid", kText}, {"body", kText}, {"created", kText}, {"hiddenlink", kText}};
    return c;
}
const Columns& hashtagsColumns() {
    static const Columns c = {{"id", kKey}, {"accountid", kText}, {"title", kText}};
    return c;
}
const Columns& filterColumns() {
    static const Columns c = {{"id", kKey},           {"accountid", kText},  {"title", kText},
                              {"user", kText},        {"appsource", kText},  {"expires", kDate},
                              {"casesensitive", kFlag}, {"wholeword", kFlag}, {"searchposition", kFlag},
                              {"regex", kFlag}};
    return c;
}
const Columns& notificationsColumns() {
    static const Columns c = {{"id", kKey},         {"notificationtype", kText}, {"touser", kText},
                              {"fromuser", kText},  {"tweetid", kText},          {"deliverytime", kText},
                              {"profileimageurl", kText}};
    return c;
}
const Columns& searchColumns() {
    static const Columns c = {{"id", kKey}, {"term", kText}, {"dts", kText}};
    return c;
}
const Columns& friendsColumns() {
    static const Columns c = {
        {"id", kKey}, {"accountid", kText}, {"screen_name", kText}, {"name", kText}, {"profileimage", kText}};
    return c;
}

const char* typeOf(const Columns& columns, const std::string& name) {
    for (const auto& c : columns)
        if (name == c.name) return c.type;
    // A name that is not in the list is treated as text, so a misspelt name would be added as a
    // new text column instead of failing.
    return kText;
}

std::optional<Database> openDatabase() {
    // Creating is allowed: without a template the checks build every table in a new file.
    return Database::open(QMBRDatabase::path(), Database::Mode::ReadWriteCreate);
}

// The table exists when sqlite_master counts exactly one entry of that name; a statement that
// cannot run (a damaged file) counts as not existing.
bool tableExists(Database& db, const std::string& table) {
    auto st = db.prepare("select count(*) from sqlite_master where name = ?");
    if (!st) return false;
    st->bind(1, table);
    int64_t count = 0;
    while (st->step() == Statement::Step::Row) count = st->int64(0);
    return count == 1;
}

bool hasColumn(Database& db, const std::string& table, const std::string& column) {
    for (const auto& name : db.columnNames(table))
        if (name == column) return true;
    return false;
}

// Table and column names come from the fixed lists above, never from data, so they may be spelled
// into the statement; SQLite cannot bind identifiers.
bool createTable(Database& db, const std::string& table, const Columns& columns) {
    // For hashtags this builds "CREATE TABLE hashtags (id INTEGER PRIMARY KEY AUTOINCREMENT NOT
    // NULL, accountid VARCHAR NOT NULL DEFAULT '', title VARCHAR NOT NULL DEFAULT '')". There is
    // no IF NOT EXISTS, so callers look for the table first.
    std::string sql = "CREATE TABLE " + table + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ", ";
        sql += std::string(columns[i].name) + " " + columns[i].type;
    }
    sql += ")";
    auto st = db.prepare(sql);
    return st && st->run();
}

bool createIfMissing(const std::string& table, const Columns& columns) {
    auto db = openDatabase();
    if (!db) return false;
    // An existing table counts as success whatever its columns are; bringing those up to date is
    // the work of addColumns.
    if (tableExists(*db, table)) return true;
    return createTable(*db, table, columns);
}

// An ALTER that fails because the column is there already is what every later launch sees;
// success means the column exists afterwards, however it got there.
bool addColumn(Database& db, const std::string& table, const Columns& columns, const std::string& column) {
    if (auto st = db.prepare("ALTER TABLE " + table + " ADD COLUMN " + column + " " + typeOf(columns, column)))
        st->run();
    return hasColumn(db, table, column);
}

bool addColumns(const std::string& table, const Columns& columns, const std::vector<std::string>& names) {
    auto db = openDatabase();
    if (!db) return false;
    bool ok = true;
    // addColumn stands to the left of && so that it still runs after an earlier failure; the other
    // way round, one failed column would keep the rest from being added.
    for (const auto& name : names) ok = addColumn(*db, table, columns, name) && ok;
    return ok;
}

void flushDefaults() { kit::UserDefaults::standardUserDefaults().synchronize(); }

// Busy also covers a file that cannot be opened and any error other than damage. Only Damaged, or
// Readable without an accounts table, can lead to the file being moved, so a passing lock never
// costs the user the database.
enum class FileState { Missing, Readable, Busy, Damaged };

// Reading the schema touches the file's first page: a file that is not a database, or is damaged
// there, fails with its own codes, told apart from one that another connection holds locked.
FileState databaseFileState(const std::string& path, bool& hasAccounts) {
    hasAccounts = false;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return FileState::Missing;
    auto db = Database::open(path, Database::Mode::ReadOnly);
    if (!db) return FileState::Busy;
    // The SQLite calls are made directly here because the result code itself is needed to tell
    // damage from a lock.
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db->handle(), "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'accounts'",
                                -1, &raw, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(raw);
        if (rc == SQLITE_ROW) hasAccounts = sqlite3_column_int64(raw, 0) > 0;
    }
    // Runs on every outcome; after a failed prepare the pointer is null, which sqlite3_finalize
    // accepts.
    sqlite3_finalize(raw);
    // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = rc & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return FileState::Damaged;
    return rc == SQLITE_ROW ? FileState::Readable : FileState::Busy;
}

}  // namespace

std::string QMBRDatabase::path() { return kit::paths::documents() + "/" + kFileName; }

std::optional<int64_t> QMBRDatabase::storedLevel() {
    auto value = kit::UserDefaults::standardUserDefaults().objectForKey(kLevelKey);
    // integerForKey returns a bare number, so absence has to be tested first. An empty result
    // makes the checks treat the launch as a first one, which a stored 0 would not.
    if (value.isNull()) return std::nullopt;
    return kit::UserDefaults::standardUserDefaults().integerForKey(kLevelKey);
}

// Leaves an existing file untouched and reports true for it. False is no obstacle to the launch,
// since the checks can build the tables in an empty file.
bool QMBRDatabase::createEditableCopyOfDatabaseIfNeeded() {
    std::error_code ec;
    const std::string target = path();
    if (std::filesystem::exists(target, ec)) return true;
    const std::string source = kit::Bundle::mainBundle().pathForResource("corvana", "sql");
    if (source.empty()) return false;
    auto bytes = kit::paths::readFile(source);
    // Written whole or not at all, so a broken copy never passes for the database.
    return bytes && kit::paths::writeFileAtomically(target, *bytes);
}

// With no stored level the table is created or gains userid; up to kSchemaLevel the later columns
// are added; above it the columns are left alone. A failed move of secrets does not change the
// result, because the plain values stay in their rows and are picked up again at the next launch.
bool QMBRDatabase::checkAccountsTableExists(const std::optional<CurrentAccount>& current) {
    const auto level = storedLevel();
    const Columns& columns = accountsColumns();
    if (!level) {
        bool created = false;
        {
            auto db = openDatabase();
            if (!db) return false;
            if (tableExists(*db, "accounts")) {
                // SQLite refuses a duplicate column while preparing the ALTER, so this block runs
                // only for a table that still lacks userid.
                if (auto st = db->prepare("ALTER TABLE accounts ADD COLUMN userid VARCHAR NOT NULL DEFAULT ''")) {
                    // The numeric id stored by the version without this column cannot be trusted.
                    kit::UserDefaults::standardUserDefaults().removeObjectForKey("userIdInt");
                    // Flushed before the column is added: if the launch is cut short in between,
                    // the column is still missing and the next launch does both again. In the
                    // other order a stale id could outlive the change.
                    flushDefaults();
                    st->run();
                }
                if (!hasColumn(*db, "accounts", "userid")) return false;
            } else {
                if (!createTable(*db, "accounts", columns)) return false;
                created = true;
            }
            moveSecretsToKeychain(*db);
        }
        // Only a table created just now takes the signed-in account; one that was already there,
        // from the template or an earlier launch, gets no extra row. The block above has ended by
        // now, so its connection is gone before insertAccount opens another.
        if (created && current && !current->screenName.empty()) {
            auto row = insertAccount(current->screenName, current->token);
            if (!row) return false;
            QMBRCurrentAccount::setRowId(*row);
            // setRowId leaves synchronising to its caller.
            flushDefaults();
        }
        return true;
    }
    if (*level > kSchemaLevel) {
        auto db = openDatabase();
        if (db) moveSecretsToKeychain(*db);
        return true;
    }
    std::vector<std::string> names;
    // The level sets how much is added: 14 adds all eight columns, 15 adds appid and the last
    // four, 17 only the last four. Columns that exist already do no harm, as addColumn judges by
    // the result.
    if (*level <= 14) names.insert(names.end(), {"sleep", "sleep_start", "sleep_end"});
    if (*level <= 16) names.push_back("appid");
    names.insert(names.end(), {"followers", "fullname", "following", "bannerurl"});
    auto db = openDatabase();
    if (!db) return false;
    bool ok = true;
    for (const auto& name : names) ok = addColumn(*db, "accounts", columns, name) && ok;
    moveSecretsToKeychain(*db);
    return ok;
}

bool QMBRDatabase::checkHashTableExists() {
    if (storedLevel()) return true;
    return createIfMissing("hashtags", hashtagsColumns());
}

bool QMBRDatabase::checkDraftsTableExists() {
    const auto level = storedLevel();
    // A table created here already has hiddenlink from the column list, so only levels 2 to 27
    // need it added.
    if (!level || *level == 1) return createIfMissing("drafts", draftsColumns());
    if (*level >= 2 && *level <= 27) return addColumns("drafts", draftsColumns(), {"hiddenlink"});
    return true;
}

bool QMBRDatabase::checkFilterTableExists() {
    const auto level = storedLevel();
    if (level && *level > 24) return true;
    auto db = openDatabase();
    if (!db) return false;
    // A missing table is created with its full column list; an existing one is tried column by
    // column, whatever mix of them it has.
    if (!tableExists(*db, "globalfilter")) return createTable(*db, "globalfilter", filterColumns());
    bool ok = true;
    for (const char* name : {"user", "appsource", "expires", "wholeword", "casesensitive", "searchposition", "regex"})
        ok = addColumn(*db, "globalfilter", filterColumns(), name) && ok;
    return ok;
}

bool QMBRDatabase::checkNotificationsTableExists() {
    const auto level = storedLevel();
    // The order of these tests matters: above 27 nothing is needed, 24 to 27 gain only
    // profileimageurl, and a lower or missing level creates the whole table if it is absent.
    if (level && *level > 27) return true;
    if (level && *level >= 24) return addColumns("notifications", notificationsColumns(), {"profileimageurl"});
    return createIfMissing("notifications", notificationsColumns());
}

bool QMBRDatabase::checkSearchTableExists() {
    const auto level = storedLevel();
    if (level && *level != 3) return true;
    return createIfMissing("search", searchColumns());
}

bool QMBRDatabase::checkUserTableExists() {
    const auto level = storedLevel();
    if (level && *level > 2) return true;
    return createIfMissing("friends", friendsColumns());
}

bool QMBRDatabase::setAsideDamagedFile() {
    const std::string file = path();
    bool hasAccounts = false;
    const FileState state = databaseFileState(file, hasAccounts);
    // A file the stored level says was built, with no accounts table (emptied, or cut to nothing),
    // lost its rows as surely as an unreadable one: both are kept aside and the file starts again.
    const bool lost = state == FileState::Damaged || (state == FileState::Readable && !hasAccounts && storedLevel());
    if (!lost) return false;
    // If the move fails this returns false, and the launch goes on with the file where it is.
    return kit::setaside::moveAside(file, state == FileState::Damaged ? "database file unreadable"
                                                                      : "database file has lost its tables")
        .has_value();
}

bool QMBRDatabase::runLaunchChecks(const std::optional<CurrentAccount>& current) {
    std::error_code ec;
    // Has to come before the template is copied, since the copy is skipped while any file is in
    // place.
    const bool setAside = setAsideDamagedFile();
    if (setAside || (storedLevel() && !std::filesystem::exists(path(), ec))) {
        // The file of an earlier launch is gone: the checks build a new one as on a first launch, and
        // without the template, so that the accounts table is new and takes the signed-in account
        // again (the other accounts' names and keys were only in the lost file).
        kit::UserDefaults::standardUserDefaults().removeObjectForKey(kLevelKey);
    } else {
        createEditableCopyOfDatabaseIfNeeded();
    }
    // Each check is called on the left of &&, so one failing table does not stop the others from
    // being brought up to date.
    bool ok = checkAccountsTableExists(current);
    ok = checkHashTableExists() && ok;
    ok = checkDraftsTableExists() && ok;
    ok = checkFilterTableExists() && ok;
    ok = checkNotificationsTableExists() && ok;
    // The stored level stays as it was, so the next launch repeats the same steps; those already
    // done are found in place and pass.
    if (!ok) return false;
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setInteger(kSchemaLevel, kLevelKey);
    return defaults.synchronize();
}

// The keychain item is named after the row id, so the row is inserted first, with publickey empty,
// and then updated with the reference. Both statements share one transaction, so no row is
// committed with its secret missing.
std::optional<int64_t> QMBRDatabase::insertAccount(const std::string& screenName, const kit::OAuthToken& token) {
    auto db = Database::open(path(), Database::Mode::ReadWrite);
    if (!db) return std::nullopt;
    auto transaction = kit::sqlite::Transaction::begin(*db);
    if (!transaction) return std::nullopt;
    auto insert = db->prepare(
        "INSERT INTO accounts (screenname, password, secretkey, publickey, photourl, userid, sleep, sleep_start, "
        "sleep_end) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert) return std::nullopt;
    // token.key goes into secretkey, while publickey is kept for the reference to token.secret.
    insert->bind(1, screenName).bind(2, "").bind(3, token.key).bind(4, "");
    for (int i = 5; i <= 9; ++i) insert->bind(i, "");
    if (!insert->run()) return std::nullopt;
    const int64_t row = db->lastInsertRowId();
    if (!token.secret.empty()) {
        const std::string item = std::to_string(row);
        auto update = db->prepare("UPDATE accounts SET publickey = ? WHERE id = ?");
        // The UPDATE is prepared before the secret is stored, so a statement that cannot be
        // prepared leaves nothing in the keychain. For row 7 the item is "7" and the column gets
        // the prefix followed by 7.
        if (!update || !kit::Keychain::shared().setString(kSecretService, item, token.secret)) return std::nullopt;
        update->bind(1, kSecretReferencePrefix + item).bind(2, row);
        if (!update->run() || !transaction->commit()) {
            // The keychain is not part of the SQLite transaction, so the item has to be removed by
            // hand when the row is not committed.
            kit::Keychain::shared().removeItem(kSecretService, item);
            return std::nullopt;
        }
        return row;
    }
    if (!transaction->commit()) return std::nullopt;
    return row;
}

std::string QMBRDatabase::resolveSecret(const std::string& publickeyColumn) {
    const std::string prefix = kSecretReferencePrefix;
    // Text without the prefix is the secret itself, from a row not yet moved, or empty. A
    // reference whose keychain item is gone gives an empty string.
    if (publickeyColumn.compare(0, prefix.size(), prefix) != 0) return publickeyColumn;
    return kit::Keychain::shared().stringForKey(kSecretService, publickeyColumn.substr(prefix.size())).value_or("");
}

bool QMBRDatabase::moveSecretsToKeychain(Database& db) {
    if (!hasColumn(db, "accounts", "publickey")) return true;
    // The rows are collected first, so the table is not updated while the SELECT is still stepping
    // through it.
    std::vector<std::pair<int64_t, std::string>> plain;
    // Rows that already hold a reference are left out, so running this at every launch is harmless
    // and handles only what remains.
    if (auto st = db.prepare("SELECT id, publickey FROM accounts WHERE publickey <> '' AND substr(publickey, 1, ?) <> ?")) {
        const std::string prefix = kSecretReferencePrefix;
        st->bind(1, int64_t(prefix.size())).bind(2, prefix);
        while (st->step() == Statement::Step::Row) plain.emplace_back(st->int64(0), st->text(1));
    }
    bool ok = true;
    for (const auto& [row, secret] : plain) {
        const std::string item = std::to_string(row);
        // The secret leaves the file only once the keychain holds it.
        if (!kit::Keychain::shared().setString(kSecretService, item, secret)) {
            ok = false;
            // The row keeps its plain text, which resolveSecret still returns as it is, and the
            // remaining rows are still tried.
            continue;
        }
        // Matching the old value as well means a secret changed since it was read is not
        // overwritten.
        auto update = db.prepare("UPDATE accounts SET publickey = ? WHERE id = ? AND publickey = ?");
        if (!update) {
            ok = false;
            continue;
        }
        update->bind(1, kSecretReferencePrefix + item).bind(2, row).bind(3, secret);
        ok = update->run() && ok;
    }
    return ok;
}
