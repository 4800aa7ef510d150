/*
 * Turns the stored account setting into a positive row id or none, accepting text and numbers, and
 * writes it back as decimal text.
 */
#include "model/QMBRCurrentAccount.h"

#include <cmath>

#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/Value.h"

std::optional<int64_t> QMBRCurrentAccount::rowId() {
    const kit::Value stored = kit::UserDefaults::standardUserDefaults().objectForKey(kDefaultsKey);
    std::optional<int64_t> id;
    if (stored.isString()) {
        id = kit::parseInteger(stored.string());
    } else if (stored.isInt()) {
        id = stored.toInt();
    } else if (stored.isDouble()) {
        // A property-list real that holds a whole number.
        const double d = stored.toDouble();
        // The bound lies just under 2^53, where doubles still hold every whole number exactly, so
        // the cast is exact and in range. 3.0 gives 3, while 3.5, NaN and infinity give no id.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) id = static_cast<int64_t>(d);
    }
    // Row ids the accounts table hands out start at 1.
    if (id && *id > 0) return id;
    return std::nullopt;
}

std::string QMBRCurrentAccount::rowIdText() {
    const auto id = rowId();
    return id ? std::to_string(*id) : std::string();
}

void QMBRCurrentAccount::setRowId(int64_t rowId) {
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value(std::to_string(rowId)), kDefaultsKey);
}
