/*
 * Text helpers that return new strings and leave their input untouched. Escaping, unescaping and
 * percent coding walk the input once, while tag stripping repeats whole passes until the text
 * stops changing. Base64, regular expressions, bundle lookup and grapheme boundaries come from
 * kit, and the code here adds the handling of edges around them.
 */
#include "model/NSStringUtils.h"

#include <cstring>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Crypto.h"
#include "kit/foundation/Regex.h"

namespace NSStringUtils {

std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string unescapeHTML(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&amp;", '&'}};
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t amp = text.find('&');
        if (amp == std::string_view::npos) {
            out += text;
            break;
        }
        out += text.substr(0, amp);
        text.remove_prefix(amp);
        // When no entity matches, the lone "&" is copied and one character consumed, so the loop
        // always advances. For "&amp;lt;" the match is "&amp;": an "&" goes out and "lt;" remains,
        // which has no "&" and is copied as it is.
        size_t consumed = 1;
        char replacement = '&';
        for (const auto& [entity, c] : kEntities) {
            if (text.starts_with(entity)) {
                consumed = entity.size();
                replacement = c;
                break;
            }
        }
        out += replacement;
        text.remove_prefix(consumed);
    }
    return out;
}

std::string stringByStrippingHTML(std::string_view text) {
    static const auto tag = kit::Regex::compile("<[^>]+>");
    std::string current(text);
    if (!tag) return current;
    // Removing one tag can join the pieces of another ("<<b>a>"), so repeat until nothing matches.
    for (;;) {
        std::string next = tag->replaceAll(current, "");
        if (next == current) return current;
        current = std::move(next);
    }
}

std::string encodeAsURIComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up positive, as the shift into kHex needs. The two
    // bytes C3 A9 of "é" become "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string base64encode(std::string_view text) {
    const size_t nul = text.find('\0');
    return kit::crypto::base64Encode(nul == std::string_view::npos ? text : text.substr(0, nul));
}

std::string base64decode(std::string_view text) {
    const auto bytes = kit::crypto::base64Decode(text);
    return std::string(bytes.begin(), bytes.end());
}

std::optional<std::string> localizedString(const std::string& key) {
    return kit::Bundle::mainBundle().localizedInfoDictionary()[key].getString();
}

std::string substringWithRangeOfComposedCharacterSequences(std::string_view text, kit::utf16::Range range) {
    // Offsets (in UTF-16 units) where characters start, followed by the text's length.
    const auto bounds = kit::utf16::graphemeBoundaries(text);
    // The closing entry is not a character: three characters of one unit each give bounds {0, 1,
    // 2, 3} and a count of 3.
    const size_t count = bounds.empty() ? 0 : bounds.size() - 1;
    // Past this test count - range.location cannot wrap around, and empty text has already
    // returned.
    if (range.location >= count) return {};
    // The length is capped before it is added, so a huge one cannot overflow the sum. With 5
    // characters, location 3 and length 10, the length becomes 2 and last is 5, the closing entry.
    const size_t last = std::min(count, range.location + std::min(range.length, count - range.location));
    return kit::utf16::substring(text, {bounds[range.location], bounds[last] - bounds[range.location]});
}

}  // namespace NSStringUtils
