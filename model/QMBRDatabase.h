#pragma once
// The SQLite file "corvana.sql" in Documents: put in place from the bundled template on first start,
// brought up to the current schema at launch by the level stored under the user default "dbVer", and
// the home of the signed-in accounts, drafts, hashtags, mute filters and received notifications.
// Every check opens its own connection and closes it again; values are always bound.
//
// Token secrets of the accounts table live in kit::Keychain; the `publickey` column holds a
// reference to the keychain item ("keychain:<row id>"). Files written before that are migrated
// at launch.
#include <cstdint>
#include <optional>
#include <string>

#include "kit/components/OAuthToken.h"

namespace kit::sqlite {
class Database;
}

class QMBRDatabase {
public:
    static constexpr const char* kFileName = "corvana.sql";
    static constexpr int64_t kSchemaLevel = 32;
    static constexpr const char* kLevelKey = "dbVer";
    static constexpr const char* kSecretService = "corvana.accounts";
    static constexpr const char* kSecretReferencePrefix = "keychain:";

    // Documents/corvana.sql.
    static std::string path();
    // The level the previous launch left, nullopt on a fresh installation.
    static std::optional<int64_t> storedLevel();

    // The account signed in before the accounts table existed, brought into it by the first check.
    struct CurrentAccount {
        std::string screenName;
        kit::OAuthToken token;
    };

    // Copies the bundled template to Documents when no database file is there yet. False when
    // nothing could be copied (the checks then create every table in a new, empty file).
    static bool createEditableCopyOfDatabaseIfNeeded();

    // Each brings one table up to date for the stored level; true when the table now has what this
    // launch was meant to give it (a column that exists already counts as added).
    static bool checkAccountsTableExists(const std::optional<CurrentAccount>& current);
    static bool checkHashTableExists();
    static bool checkDraftsTableExists();
    static bool checkFilterTableExists();
    static bool checkNotificationsTableExists();
    // Tables with creation code that no launch step runs.
    static bool checkSearchTableExists();
    static bool checkUserTableExists();

    // Moves aside (kit/foundation/SetAside.h) a file that is not a readable database, or one that
    // lost its accounts table after a launch built it. True when a file was moved.
    static bool setAsideDamagedFile();

    // The launch sequence: a damaged file set aside, the copy, then the five checks in order (as on a
    // first launch when the file has no accounts table); the new level is stored (and the
    // defaults flushed) only when every check succeeded, so a failed launch is retried next time.
    static bool runLaunchChecks(const std::optional<CurrentAccount>& current);

    // Adds an account row with the token key in `secretkey` and the token secret in the keychain
    // (the row's `publickey` holding the reference). The new row id, or nullopt when nothing was added.
    static std::optional<int64_t> insertAccount(const std::string& screenName, const kit::OAuthToken& token);
    // The secret a `publickey` value stands for: the keychain item it refers to, or the value itself
    // when it is a secret from a file not yet migrated. Empty when the item is gone.
    static std::string resolveSecret(const std::string& publickeyColumn);

private:
    static bool moveSecretsToKeychain(kit::sqlite::Database& db);
};
