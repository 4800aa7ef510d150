#pragma once
// Decoding the HTML character references found in text from older web replies.
#include <string>
#include <string_view>

namespace kit::htmlentities {

// One pass over the text: decimal ("&#9829;") and hexadecimal ("&#x2665;") references, and the named
// entities of HTML 4 Latin-1, symbols and punctuation that replies use ("&amp;", "&hellip;", "&hearts;",
// "&nbsp;" ...), become their characters. A reference that names nothing, a code point that is not a
// scalar value, or a missing ";" leaves the text as it stands. Decoded output is not read again.
std::string decode(std::string_view text);

}  // namespace kit::htmlentities
