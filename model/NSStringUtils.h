#pragma once
// String helpers shared by the readers and clients: HTML escaping, tag stripping, percent and
// Base64 coding, bundle strings and substrings that never split a user-perceived character.
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/Text.h"

namespace NSStringUtils {

// "<", ">", "&" and the double quote as "&lt;", "&gt;", "&amp;", "&quot;"; everything else unchanged.
std::string escapeHTML(std::string_view text);
// One level of "&lt;", "&gt;", "&quot;" and "&amp;" undone, left to right, never re-reading its own
// output: "&amp;lt;" gives "&lt;". Every other "&" (numeric entities included) stays.
std::string unescapeHTML(std::string_view text);
// Every "<...>" tag removed, repeatedly, until none is left; the text between tags stays.
std::string stringByStrippingHTML(std::string_view text);
// Each UTF-8 byte other than ASCII letters, digits, "_" and "-" as "%XX" (upper-case hex).
std::string encodeAsURIComponent(std::string_view text);
// Standard Base64 with "=" padding of the text's bytes up to its first NUL.
std::string base64encode(std::string_view text);
// Lenient Base64: characters outside the alphabet are skipped, the first "=" ends the data.
std::string base64decode(std::string_view text);
// The value under the key in the main bundle's localized information dictionary, if it is text.
std::optional<std::string> localizedString(const std::string& key);
// `range.length` user-perceived characters starting with character number `range.location`
// (both counted in whole characters). A range beyond the end is cut at the end.
std::string substringWithRangeOfComposedCharacterSequences(std::string_view text, kit::utf16::Range range);

}  // namespace NSStringUtils
