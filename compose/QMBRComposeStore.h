#pragma once
// What the hashtag and draft stores share: one connection per operation to the database file. Their
// rows carry the current account's row id as decimal text (QMBRCurrentAccount::rowIdText()).
#include <optional>
#include <string>

#include "kit/foundation/Sqlite.h"

namespace QMBRComposeStore {

// A connection to Documents/corvana.sql, or nullopt (logged at debug level).
std::optional<kit::sqlite::Database> open();

}  // namespace QMBRComposeStore
