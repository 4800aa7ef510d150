#include "compose/QMBRComposeStore.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRDatabase.h"

namespace QMBRComposeStore {

std::string accountText() {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    if (auto text = defaults.stringForKey("accountId")) return *text;
    return std::to_string(defaults.integerForKey("accountId"));
}

std::string accountDecimal() { return std::to_string(kit::UserDefaults::standardUserDefaults().integerForKey("accountId")); }

std::optional<kit::sqlite::Database> open() {
    std::string error;
    auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadWrite, &error);
    if (!db) kit::log::debug("compose", "cannot open the database: " + error);
    return db;
}

}  // namespace QMBRComposeStore
