/*
 * Runs a POSIX match and appends the captured groups, so a vector reused between calls keeps its
 * earlier results in front.
 */
#include "model/XELRegex.h"

#include "kit/foundation/Regex.h"

namespace XELRegex {

bool matches(const std::string& text, const std::string& pattern, std::vector<std::string>* substrings) {
    auto groups = kit::posix::match(text, pattern);
    if (!groups) return false;
    if (substrings) substrings->insert(substrings->end(), groups->begin(), groups->end());
    return true;
}

}  // namespace XELRegex
