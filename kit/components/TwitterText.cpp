#include "kit/components/TwitterText.h"

#include <cstdint>

namespace kit::twittertext {
namespace {

// One decoded code point and the byte length it took; ill-formed bytes read as U+FFFD, one byte each.
struct CodePoint {
    char32_t value;
    size_t length;
};

CodePoint decodeAt(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return {c, 1};
    size_t n = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
    else return {0xFFFD, 1};
    if (i + n > s.size()) return {0xFFFD, 1};
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    return {cp, n};
}

// The code point that ends just before byte offset i (i > 0).
char32_t decodeBefore(std::string_view s, size_t i) {
    size_t start = i - 1;
    while (start > 0 && i - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const CodePoint cp = decodeAt(s, start);
    return start + cp.length == i ? cp.value : 0xFFFD;
}

bool isAtSign(char32_t c) { return c == U'@' || c == U'\uFF20'; }
bool isAsciiAlnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isNameChar(char32_t c) { return isAsciiAlnum(c) || c == '_'; }

// Latin letters with accents, which may not follow a mention (it would be a word, not a name).
bool isLatinAccent(char32_t c) {
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFF) ||
           (c >= 0x100 && c <= 0x24F) || c == 0x253 || c == 0x254 || c == 0x256 || c == 0x257 || c == 0x259 ||
           c == 0x25B || c == 0x263 || c == 0x268 || c == 0x26F || c == 0x272 || c == 0x289 || c == 0x28B ||
           c == 0x2BB || (c >= 0x300 && c <= 0x36F) || (c >= 0x1E00 && c <= 0x1EFF);
}

bool invalidBeforeSign(char32_t c) {
    return isNameChar(c) || c == '!' || c == '#' || c == '$' || c == '%' || c == '&' || c == '*' || isAtSign(c);
}

// "RT" or "RT:" (any case) directly before the sign, itself at the start or after a character that
// cannot continue a word.
bool retweetMarkBefore(std::string_view s, size_t sign) {
    size_t end = sign;
    if (end > 0 && s[end - 1] == ':') --end;
    if (end < 2) return false;
    if ((s[end - 2] != 'r' && s[end - 2] != 'R') || (s[end - 1] != 't' && s[end - 1] != 'T')) return false;
    const size_t before = end - 2;
    if (before == 0) return true;
    const char32_t c = decodeBefore(s, before);
    return !(isNameChar(c) || c == '+' || c == '~' || c == '.' || c == '-');
}

}  // namespace

std::vector<std::string> extractMentionedScreenNames(std::string_view text) {
    std::vector<std::string> names;
    for (auto& mention : extractMentionsWithIndices(text)) names.push_back(std::move(mention.screenName));
    return names;
}

std::vector<Mention> extractMentionsWithIndices(std::string_view text) {
    std::vector<Mention> names;
    size_t i = 0;
    while (i < text.size()) {
        const CodePoint sign = decodeAt(text, i);
        if (!isAtSign(sign.value)) {
            i += sign.length;
            continue;
        }
        if (i > 0 && invalidBeforeSign(decodeBefore(text, i)) && !retweetMarkBefore(text, i)) {
            i += sign.length;
            continue;
        }
        size_t end = i + sign.length;
        const size_t nameStart = end;
        while (end < text.size() && end - nameStart < 20 && isNameChar(static_cast<unsigned char>(text[end]))) ++end;
        if (end == nameStart) {
            i = nameStart;
            continue;
        }
        const size_t nameEnd = end;
        // A list ("@name/slug"): the slug belongs to the match, so the end test below looks past it.
        if (end + 1 < text.size() && text[end] == '/' &&
            isAsciiAlnum(static_cast<unsigned char>(text[end + 1])) &&
            !(text[end + 1] >= '0' && text[end + 1] <= '9')) {
            size_t slugEnd = end + 2;
            while (slugEnd < text.size() && slugEnd - (end + 1) < 25 &&
                   (isNameChar(static_cast<unsigned char>(text[slugEnd])) || text[slugEnd] == '-'))
                ++slugEnd;
            end = slugEnd;
        }
        bool valid = true;
        if (end < text.size()) {
            const char32_t next = decodeAt(text, end).value;
            if (isAtSign(next) || isLatinAccent(next) || text.substr(end).starts_with("://")) valid = false;
        }
        if (valid) names.push_back({std::string(text.substr(nameStart, nameEnd - nameStart)), i, nameEnd});
        i = end;
    }
    return names;
}

}  // namespace kit::twittertext
