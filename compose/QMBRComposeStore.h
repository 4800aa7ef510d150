#pragma once
// What the hashtag and draft stores share: the current account as the queries bind it, and one
// connection per operation to the database file.
#include <optional>
#include <string>

#include "kit/foundation/Sqlite.h"

namespace QMBRComposeStore {

// The user default "accountId" as stored (queries that read bind this).
std::string accountText();
// Its integer value in decimal (the statements that insert bind this).
std::string accountDecimal();
// A connection to Documents/corvana.sql, or nullopt (logged at debug level).
std::optional<kit::sqlite::Database> open();

}  // namespace QMBRComposeStore
