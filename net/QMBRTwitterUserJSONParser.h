#pragma once
// Reads one user object of Twitter's REST API 1.1 into a QMBRUser. A missing, null or wrongly typed key
// leaves its field as a new record has it.
#include <memory>
#include <string_view>

#include "kit/foundation/Json.h"

class QMBRUser;

class QMBRTwitterUserJSONParser {
public:
    // From the JSON text of one user object. A record is always returned; it stays empty when the text is
    // not an object or cannot be read. The bytes are read as UTF-8, invalid sequences replaced.
    static std::shared_ptr<QMBRUser> parseUser(std::string_view json);
    // The same from an object already parsed (an element of a user list).
    static std::shared_ptr<QMBRUser> parseUser(kit::JsonValue object);
};
