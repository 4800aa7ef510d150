#pragma once
// Counts as people read them: grouped in the current locale ("1,234") or shortened ("1.2k").
#include <optional>
#include <string>

namespace QMBRNumberUtils {

// The count's leading integer printed with the current locale's grouping separators.
std::string commaSeparatedNumberFormatter(const std::string& count);
// "" for nil; up to 999 unchanged; above, one decimal and k, m, g, t, p or e.
std::string suffixNumber(const std::optional<std::string>& count);

}  // namespace QMBRNumberUtils
