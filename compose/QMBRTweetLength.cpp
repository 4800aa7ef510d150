/*
 * Counts a tweet's length by weight: a link costs a fixed amount, an emoji sequence 2, and any
 * other character 1 or 2. length() first brings non-ASCII text into composed form (NFC), has
 * links() find the byte ranges of the links, and then walks the text once, stepping over each link
 * or emoji as a unit. links() tries a host at each position where a link may begin and lets
 * tailEnd() extend it over port, path and query. Positions are byte offsets into UTF-8, and the
 * helpers that find an end return their starting offset when nothing matches.
 */
#include "compose/QMBRTweetLength.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

// Byte i must lie inside s, because the first byte is read unchecked. Malformed UTF-8 yields
// U+FFFD and still moves *next forward, so the loops built on this always end.
int32_t cpAt(std::string_view s, size_t i, size_t* next) {
    int32_t off = static_cast<int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), off, static_cast<int32_t>(s.size()), c);
    *next = static_cast<size_t>(off);
    return c < 0 ? 0xFFFD : c;
}

// The code point that ends before byte i (i > 0).
int32_t cpBefore(std::string_view s, size_t i) {
    int32_t off = static_cast<int32_t>(i);
    UChar32 c = 0;
    U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, off, c);
    return c < 0 ? 0xFFFD : c;
}

bool isAsciiAlnum(int32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The prefix must be given in lower case, as only the text is folded. An i beyond the end would
// make the unsigned subtraction wrap, so callers keep it inside s.
bool startsWithNoCase(std::string_view s, size_t i, std::string_view prefix) {
    if (s.size() - i < prefix.size()) return false;
    for (size_t k = 0; k < prefix.size(); ++k) {
        if (lower(s[i + k]) != prefix[k]) return false;
    }
    return true;
}

// A link may not follow a letter, a digit, one of these signs (a mention, cashtag or hashtag runs on)
// or a noncharacter; directional marks before it are fine.
bool validPreceding(int32_t c) {
    if (isAsciiAlnum(c)) return false;
    switch (c) {
    case '@': case 0xFF20: case '$': case '#': case 0xFF03: return false;
    default: break;
    }
    return c != 0xFFFE && c != 0xFEFF && c != 0xFFFF;
}

bool isLabelChar(int32_t c, bool asciiOnly) {
    if (isAsciiAlnum(c) || c == '-' || c == '_') return true;
    // Beyond ASCII, letters, digits and combining marks count, so a host in another script is
    // accepted, but only after a scheme.
    if (c < 0x80 || asciiOnly) return false;
    return u_isalnum(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

// Top-level domains a link without a scheme may end in, besides every two-letter country code.
constexpr std::array<std::string_view, 52> kGenericTlds = {
    "aero", "ai",     "app",  "art",   "asia",  "biz",   "blog", "cat",    "club", "cloud", "com",
    "coop", "design", "dev",  "edu",   "email", "gov",   "info", "int",    "jobs", "link",  "live",
    "media", "mil",   "mobi", "museum", "name", "net",   "news", "online", "org",  "page",  "pro",
    "shop", "site",   "social", "space", "store", "tech", "tel",  "top",   "travel", "wiki", "xxx",
    "xyz",  "zone",   "blue", "fm",    "gl",    "ly",    "tv",   "me"};

bool knownTld(std::string_view label) {
    if (label.size() < 2 || label.size() > 6) return false;
    std::string low;
    for (char c : label) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
        low += lower(c);
    }
    // Any two letters pass as a country code without a look at the table, so "readme.md" counts as
    // a link.
    if (low.size() == 2) return true;
    return std::find(kGenericTlds.begin(), kGenericTlds.end(), low) != kGenericTlds.end();
}

bool letterTld(std::string_view s, size_t b, size_t e) {
    size_t count = 0;
    for (size_t i = b; i < e;) {
        size_t n = 0;
        const int32_t c = cpAt(s, i, &n);
        if (isAsciiAlnum(c) ? (c >= '0' && c <= '9') : !(c >= 0x80 && u_isalpha(c))) return false;
        ++count;
        i = n;
    }
    return count >= 2;
}

// The end of a host starting at i, or i when there is none. With a scheme any host of letter labels;
// without one an ASCII host ending in a known top-level domain.
size_t hostEnd(std::string_view s, size_t i, bool withScheme) {
    std::vector<std::pair<size_t, size_t>> labels;
    size_t pos = i;
    while (true) {
        const size_t start = pos;
        size_t count = 0;
        while (pos < s.size()) {
            size_t n = 0;
            const int32_t c = cpAt(s, pos, &n);
            if (!isLabelChar(c, !withScheme)) break;
            ++count;
            pos = n;
        }
        if (count == 0 || count > 63) {
            // One label of more than 63 characters, the limit for a DNS label, rejects the whole
            // host, even if a shorter run of labels before it would do.
            if (count > 63) return i;
            pos = start;
            if (!labels.empty()) pos = labels.back().second;
            break;
        }
        labels.emplace_back(start, pos);
        if (pos < s.size() && s[pos] == '.') {
            ++pos;
            continue;
        }
        break;
    }
    // The longest run of labels whose last label is a valid top-level domain.
    while (labels.size() >= 2) {
        const auto [b, e] = labels.back();
        const std::string_view last = s.substr(b, e - b);
        const bool ok = withScheme ? letterTld(s, b, e) : knownTld(last);
        const bool edgeOk = s[b] != '-' && s[e - 1] != '-';
        if (ok && edgeOk) return e;
        labels.pop_back();
    }
    return i;
}

bool isPathChar(int32_t c) {
    if (isAsciiAlnum(c)) return true;
    switch (c) {
    case '!': case '*': case '\'': case ';': case ':': case '=': case '+': case ',': case '.': case '$':
    case '/': case '%': case '#': case '[': case ']': case '-': case '_': case '~': case '&': case '|':
    case '@': case 0x2013:
        return true;
    default: break;
    }
    return c >= 0x80 && (u_isalpha(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0);
}

bool isPathEnd(int32_t c) {
    if (isAsciiAlnum(c)) return true;
    switch (c) {
    case '=': case '_': case '#': case '/': case '+': case '-': case ')': return true;
    default: break;
    }
    return c >= 0x80 && u_isalpha(c);
}

bool isQueryChar(int32_t c) {
    if (isAsciiAlnum(c)) return true;
    return c < 0x80 && std::string_view("!?*'();:&=+$/%#[]-_.,~|@").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isQueryEnd(int32_t c) {
    return isAsciiAlnum(c) || c == '_' || c == '&' || c == '=' || c == '#' || c == '/' || c == '-';
}

// Extends a link over its port, path and query, leaving trailing punctuation outside.
size_t tailEnd(std::string_view s, size_t pos) {
    if (pos < s.size() && s[pos] == ':') {
        // The colon joins the link only when a digit follows; in "example.com: look" it stays
        // outside.
        size_t p = pos + 1;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
        if (p > pos + 1) pos = p;
    }
    if (pos < s.size() && s[pos] == '/') {
        // The scan runs over every path character, but the link ends after the last one that may
        // close a path. For "/a.b..." that is the "b", and the three dots are counted as text.
        size_t lastGood = pos + 1;
        int depth = 0;
        size_t p = pos;
        while (p < s.size()) {
            size_t n = 0;
            const int32_t c = cpAt(s, p, &n);
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                // A closing bracket without an opening one belongs to the text around the link, as
                // in "(see example.com/a)".
                if (depth == 0) break;
                --depth;
            } else if (!isPathChar(c)) {
                break;
            }
            // Nothing inside an open bracket can end the link: "/x_(y)" is taken whole, while
            // "/x(y" ends after the "x".
            if (depth == 0 && isPathEnd(c)) lastGood = n;
            p = n;
        }
        pos = lastGood;
    }
    if (pos < s.size() && s[pos] == '?') {
        // Starting at the question mark itself leaves it outside unless a valid ending follows, so
        // "example.com/a?" ends after the "a" and "?q=1!" after the "1".
        size_t lastGood = pos;
        size_t p = pos + 1;
        while (p < s.size() && isQueryChar(static_cast<unsigned char>(s[p]))) {
            if (isQueryEnd(static_cast<unsigned char>(s[p]))) lastGood = p + 1;
            ++p;
        }
        pos = lastGood;
    }
    return pos;
}

bool isRegionalIndicator(int32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool isModifier(int32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool isTag(int32_t c) { return c >= 0xE0020 && c <= 0xE007F; }
bool isPictographic(int32_t c) { return c >= 0xA9 && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC); }

// Skips what may follow an emoji base: variation selector, skin tone, tags, keycap.
size_t emojiTrailers(std::string_view s, size_t pos) {
    while (pos < s.size()) {
        size_t n = 0;
        const int32_t c = cpAt(s, pos, &n);
        if (c == 0xFE0F || isModifier(c) || isTag(c) || c == 0x20E3) {
            pos = n;
        } else {
            break;
        }
    }
    return pos;
}

// The end of the emoji sequence starting at i, or i when none starts there.
size_t emojiEnd(std::string_view s, size_t i, int32_t c, size_t next) {
    if (isRegionalIndicator(c)) {
        // A flag is a pair of regional indicators; a single one is not a sequence and is weighed
        // as a plain character.
        size_t n = 0;
        if (next < s.size() && isRegionalIndicator(cpAt(s, next, &n))) return n;
        return i;
    }
    if (c == '#' || c == '*' || (c >= '0' && c <= '9')) {
        // A digit, "#" or "*" is an emoji only when the keycap mark U+20E3 follows, with or
        // without a variation selector between them. Otherwise it stays an ordinary character.
        size_t p = next, n = 0;
        if (p < s.size() && cpAt(s, p, &n) == 0xFE0F) p = n;
        if (p < s.size() && cpAt(s, p, &n) == 0x20E3) return n;
        return i;
    }
    if (!isPictographic(c)) return i;
    size_t n = 0;
    const int32_t follower = next < s.size() ? cpAt(s, next, &n) : 0;
    // Signs shown as text by default need a variation selector or a skin tone to be emoji: a bare
    // © costs 1 through weight(), but 2 with U+FE0F after it.
    if (!u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION) && follower != 0xFE0F && !isModifier(follower)) return i;
    size_t pos = emojiTrailers(s, next);
    // Pictures linked by the zero-width joiner merge into one sequence, so a family of three costs
    // 2 in total. A joiner with no picture after it is left out and counted by itself.
    while (pos < s.size()) {
        const int32_t z = cpAt(s, pos, &n);
        if (z != 0x200D || n >= s.size()) break;
        size_t after = 0;
        const int32_t joined = cpAt(s, n, &after);
        if (!isPictographic(joined)) break;
        pos = emojiTrailers(s, after);
    }
    return pos;
}

int32_t weight(int32_t c) {
    // The bounds are decimal code points. "é" (233) and the em dash (8212) cost 1; "中" (20013) and
    // the ellipsis (8230) cost 2.
    if (c <= 4351 || (c >= 8192 && c <= 8205) || (c >= 8208 && c <= 8223) || (c >= 8242 && c <= 8247)) return 1;
    return 2;
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

namespace QMBRTweetLength {

std::vector<Link> links(std::string_view s) {
    std::vector<Link> out;
    size_t i = 0;
    int32_t previous = 0;  // 0: start of text
    while (i < s.size()) {
        size_t next = 0;
        const int32_t c = cpAt(s, i, &next);
        if (previous == 0 || validPreceding(previous)) {
            bool https = false;
            size_t hostStart = 0;
            if (startsWithNoCase(s, i, "https://")) {
                https = true;
                hostStart = i + 8;
            } else if (startsWithNoCase(s, i, "http://")) {
                hostStart = i + 7;
            }
            if (hostStart != 0) {
                const size_t h = hostEnd(s, hostStart, true);
                if (h > hostStart) {
                    const size_t e = tailEnd(s, h);
                    out.push_back({i, e, https});
                    i = e;
                    previous = cpBefore(s, e);
                    continue;
                }
            } else if (isAsciiAlnum(c) && previous != '-' && previous != '_' && previous != '.' && previous != '/') {
                const size_t h = hostEnd(s, i, false);
                // A bare host must not run on into a mention or more host characters.
                if (h > i && (h >= s.size() || (s[h] != '@' && !(static_cast<unsigned char>(s[h]) >= 0x80 &&
                                                                   isLabelChar(cpAt(s, h, &next), false))))) {
                    const size_t e = tailEnd(s, h);
                    out.push_back({i, e, false});
                    i = e;
                    // The link's own last character becomes the preceding one, so text running
                    // straight on from a link that ends in a letter or digit cannot open another.
                    previous = cpBefore(s, e);
                    continue;
                }
            }
        }
        previous = c;
        i = next;
    }
    return out;
}

int32_t length(std::string_view text, int32_t httpLinkLength, int32_t httpsLinkLength) {
    std::string normalised;
    std::string_view s = text;
    if (!isAscii(text)) {
        // Composing first makes equal-looking text cost the same: "e" followed by U+0301 would
        // cost 2, while the single "é" costs 1. The status is tested before nfc is used, as the
        // pointer is not valid after a failure; the text is then counted as it came.
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        if (U_SUCCESS(status) && !nfc->isNormalized(u, status) && U_SUCCESS(status)) {
            nfc->normalize(u, status).toUTF8String(normalised);
            s = normalised;
        }
    }
    // The links must be sought in s, not in text, because composing can shift the byte offsets
    // that the loop below compares with i.
    const std::vector<Link> found = links(s);
    int32_t total = 0;
    size_t linkIndex = 0;
    size_t i = 0;
    while (i < s.size()) {
        if (linkIndex < found.size() && found[linkIndex].begin == i) {
            total += found[linkIndex].https ? httpsLinkLength : httpLinkLength;
            i = found[linkIndex].end;
            ++linkIndex;
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // ASCII costs 1 without further checks, except for the characters that may open a keycap
        // sequence, which have to go through emojiEnd().
        if (b < 0x80 && b != '#' && b != '*' && !(b >= '0' && b <= '9')) {
            ++total;
            ++i;
            continue;
        }
        size_t next = 0;
        const int32_t c = cpAt(s, i, &next);
        const size_t e = emojiEnd(s, i, c, next);
        if (e > i) {
            total += 2;
            i = e;
        } else {
            total += weight(c);
            i = next;
        }
    }
    return total;
}

}  // namespace QMBRTweetLength
