#pragma once
// POSIX extended regular expressions over a string, handing back what each group captured;
// used to pull values out of the replies of outside services.
#include <string>
#include <vector>

namespace XELRegex {

// True when the pattern (POSIX extended, case-sensitive, "." matches a newline) matches anywhere
// in the text; false when it does not match or does not compile. On a match, and when substrings
// is given, appends the text of each parenthesised group from the first (an empty string for one
// that took no part); the whole match is not appended. Nothing is appended without a match.
bool matches(const std::string& text, const std::string& pattern, std::vector<std::string>* substrings = nullptr);

}  // namespace XELRegex
