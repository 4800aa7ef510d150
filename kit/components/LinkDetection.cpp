#include "kit/components/LinkDetection.h"

#include <unicode/uchar.h>

#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"

namespace kit::linkdetection {
namespace {

// The code point at i of UTF-16 text and its length in units (a lone surrogate stands for itself).
std::pair<char32_t, size_t> codePointAt(const std::u16string& s, size_t i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
        return {char32_t(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00)), 2};
    return {c, 1};
}

// Name characters of a mention. Matched without regard to case, so the two letters whose case folding
// reaches into a-z (KELVIN SIGN and LATIN SMALL LETTER LONG S) count as well.
bool isMentionChar(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == 0x212A || c == 0x017F;
}

// Tag characters of a hashtag: any letter or number, "_" and "-".
bool isTagChar(char32_t c) {
    if (c == '_' || c == '-') return true;
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// Each run of a sign followed by one or more name characters, leftmost first and as long as it goes,
// the search going on after each run: ranges in UTF-16 units.
template <class IsNameChar>
std::vector<utf16::Range> runsAfter(const std::u16string& s, char16_t sign, IsNameChar isNameChar) {
    std::vector<utf16::Range> out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != sign) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < s.size()) {
            const auto [c, n] = codePointAt(s, end);
            if (!isNameChar(c)) break;
            end += n;
        }
        if (end == i + 1) {
            ++i;
            continue;
        }
        out.push_back({i, end - i});
        i = end;
    }
    return out;
}

}  // namespace

std::vector<MarkedLink> uriLinks(const std::shared_ptr<const std::string>& text) { return UriScanner::scan(text); }

std::vector<MarkedLink> twitterLinks(const std::string& text) {
    std::vector<MarkedLink> links;
    // Every link has a dot in its host, a mention its "@" and a hashtag its "#": most short texts without
    // any of them need no further look.
    bool dot = false, at = false, hash = false;
    for (const char c : text) {
        dot |= c == '.';
        at |= c == '@';
        hash |= c == '#';
    }
    if (!dot && !at && !hash) return links;
    auto parent = std::make_shared<const std::string>(text);
    const std::u16string s = utf16::fromUtf8(text);
    // Names and tags are nearly always ASCII: those are copied unit by unit.
    auto textOf = [&](utf16::Range r) {
        const std::u16string_view units = std::u16string_view(s).substr(r.location, r.length);
        std::string out(units.size(), '\0');
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i] >= 0x80) return utf16::toUtf8(units);
            out[i] = char(units[i]);
        }
        return out;
    };
    const std::vector<utf16::Range> mentions = at ? runsAfter(s, u'@', isMentionChar) : std::vector<utf16::Range>{};
    const std::vector<utf16::Range> hashtags = hash ? runsAfter(s, u'#', isTagChar) : std::vector<utf16::Range>{};
    // One list, never moved: a long text has a great many links.
    const size_t linkBound = dot ? UriScanner::upperBoundOfLinks(s) : 0;
    links.reserve(linkBound + mentions.size() + hashtags.size());
    if (linkBound) UriScanner::scan(parent, s, links);
    for (const utf16::Range& r : mentions) {
        links.push_back({textOf(r), r, parent, MarkedLink::Valid});
    }
    for (const utf16::Range& r : hashtags) {
        std::string address(1, '#');
        address.append(url::percentEncode(textOf({r.location + 1, r.length - 1}), url::CharacterSet::UrlLegal));
        links.push_back({std::move(address), r, parent, MarkedLink::Valid});
    }
    return links;
}

}  // namespace kit::linkdetection
