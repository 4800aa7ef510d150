/*
 * Opens a fresh read-write database connection on each call and hands it to the caller, who must
 * check for nullopt after failure.
 */
#include "compose/QMBRComposeStore.h"

#include "kit/foundation/Log.h"
#include "model/QMBRDatabase.h"

namespace QMBRComposeStore {

std::optional<kit::sqlite::Database> open() {
    std::string error;
    auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadWrite, &error);
    if (!db) kit::log::debug("compose", "cannot open the database: " + error);
    return db;
}

}  // namespace QMBRComposeStore
