#include "kit/components/UriScanner.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_set>

namespace kit {
namespace {

const std::unordered_set<std::string_view>& topLevelDomains() {
    static const std::unordered_set<std::string_view> tlds = [] {
        std::unordered_set<std::string_view> set;
        // Generic domains, old and a few common new ones.
        static constexpr std::array generic = {
            "com", "net", "org", "edu", "gov", "mil", "int", "info", "biz", "name", "pro", "aero", "asia",
            "cat", "coop", "jobs", "mobi", "museum", "tel", "travel", "xxx", "post", "app", "dev", "blog",
            "shop", "online", "site", "xyz", "top", "club", "tech", "store", "news", "page", "link", "live",
            "cloud", "design", "art", "media", "social", "world", "space", "website", "email", "photo",
            "photos", "video", "music", "game", "games", "life", "today", "network", "digital", "agency"};
        // Country codes.
        static constexpr std::string_view cc =
            "ac ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bm bn bo br bs bt "
            "bw by bz ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do dz ec ee eg er "
            "es et eu fi fj fk fm fo fr ga gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht "
            "hu id ie il im in io iq ir is it je jm jo jp ke kg kh ki km kn kp kr kw ky kz la lb lc li lk lr "
            "ls lt lu lv ly ma mc md me mg mh mk ml mm mn mo mp mq mr ms mt mu mv mw mx my mz na nc ne nf ng "
            "ni nl no np nr nu nz om pa pe pf pg ph pk pl pm pn pr ps pt pw py qa re ro rs ru rw sa sb sc sd "
            "se sg sh si sk sl sm sn so sr ss st su sv sx sy sz tc td tf tg th tj tk tl tm tn to tr tt tv tw "
            "tz ua ug uk us uy uz va vc ve vg vi vn vu wf ws ye yt za zm zw";
        for (auto g : generic) set.insert(g);
        for (size_t i = 0; i + 1 < cc.size(); i += 3) set.insert(cc.substr(i, 2));
        return set;
    }();
    return tlds;
}

bool isAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isAlnum(char16_t c) { return isAlpha(c) || isDigit(c); }
bool isHostChar(char16_t c) { return isAlnum(c) || c == u'-' || c == u'.'; }
char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

// The ASCII characters that may stand in the path, query or fragment of a link in running text.
bool isBodyChar(char16_t c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    switch (c) {
        case u'"': case u'<': case u'>': case u'\\': case u'^': case u'`': case u'{': case u'|': case u'}':
            return false;
        default:
            return true;
    }
}

std::string asciiLower(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char16_t c : s) out.push_back(static_cast<char>(lower(c)));
    return out;
}

bool validLabel(std::u16string_view label) {
    if (label.empty() || label.size() > 63) return false;
    if (!isAlnum(label.front()) || !isAlnum(label.back())) return false;
    return std::all_of(label.begin(), label.end(), [](char16_t c) { return isAlnum(c) || c == u'-'; });
}

// Past a port and the path, query and fragment that follow the host at `k`.
size_t consumeBody(const std::u16string& s, size_t k, bool bodyMustStartWithSlash) {
    const size_t n = s.size();
    if (k + 1 < n && s[k] == u':' && isDigit(s[k + 1])) {
        ++k;
        while (k < n && isDigit(s[k])) ++k;
    }
    if (k < n && (!bodyMustStartWithSlash || s[k] == u'/') && (s[k] == u'/' || s[k] == u'?' || s[k] == u'#')) {
        while (k < n && isBodyChar(s[k])) ++k;
    }
    return k;
}

// Leaves out sentence punctuation and closing brackets that the link does not open.
size_t trimEnd(const std::u16string& s, size_t start, size_t end, size_t minimumEnd) {
    while (end > minimumEnd) {
        char16_t c = s[end - 1];
        if (c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'\'' ||
            c == u'*') {
            --end;
            continue;
        }
        if (c == u')' || c == u']') {
            char16_t open = c == u')' ? u'(' : u'[';
            auto opens = std::count(s.begin() + start, s.begin() + end, open);
            auto closes = std::count(s.begin() + start, s.begin() + end, c);
            if (closes > opens) {
                --end;
                continue;
            }
        }
        break;
    }
    return end;
}

bool isAlphaChar(char16_t c) { return isAlpha(c); }

// A host written after a scheme: two or more labels, a top-level domain of letters only, no label
// starting or ending with "-" or "_", and "_" only in the subdomains. (Checked label by label in place:
// the scanner runs over whole timelines and long texts.)
bool validSchemeHost(std::u16string_view host) {
    size_t labelCount = 1;
    for (char16_t c : host) labelCount += c == u'.';
    if (labelCount < 2) return false;
    size_t b = 0, index = 0;
    std::u16string_view tld;
    for (size_t k = 0; k <= host.size(); ++k) {
        if (k < host.size() && host[k] != u'.') continue;
        const auto label = host.substr(b, k - b);
        if (label.empty() || label.size() > 63 || !isAlnum(label.front()) || !isAlnum(label.back())) return false;
        const bool subdomain = index + 2 < labelCount;
        for (char16_t c : label) {
            if (!isAlnum(c) && c != u'-' && !(subdomain && c == u'_')) return false;
        }
        tld = label;
        b = k + 1;
        ++index;
    }
    return tld.size() >= 2 && std::all_of(tld.begin(), tld.end(), isAlphaChar);
}

// A host written as an IPv4 address: four decimal numbers of at most 255, without leading zeros (which
// some readers take for octal). Only after a scheme: a bare "10.0.0.1" in a text is a number, not a link.
bool ipv4Host(std::u16string_view host) {
    size_t parts = 0, digits = 0;
    int value = 0;
    for (size_t k = 0; k <= host.size(); ++k) {
        if (k == host.size() || host[k] == u'.') {
            if (digits == 0 || value > 255) return false;
            ++parts;
            digits = 0;
            value = 0;
            continue;
        }
        if (!isDigit(host[k]) || (digits == 1 && value == 0) || ++digits > 3) return false;
        value = value * 10 + (host[k] - u'0');
    }
    return parts == 4;
}

// Whether the text is one of the schemes a link may have, in any case.
bool isLinkScheme(std::u16string_view scheme) {
    auto is = [&](std::string_view name) {
        if (scheme.size() != name.size()) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            if (lower(scheme[i]) != char16_t(name[i])) return false;
        }
        return true;
    };
    return is("http") || is("https") || is("ftp") || is("ftps");
}

struct Found {
    size_t end;
    bool schemeAdded;
};

std::optional<Found> matchScheme(const std::u16string& s, size_t i) {
    const size_t n = s.size();
    size_t j = i;
    while (j < n && (isAlnum(s[j]) || s[j] == u'+' || s[j] == u'.' || s[j] == u'-')) ++j;
    if (j + 3 > n || s.compare(j, 3, u"://") != 0) return std::nullopt;
    if (!isLinkScheme(std::u16string_view(s).substr(i, j - i))) return std::nullopt;
    size_t h = j + 3;
    size_t k = h;
    while (k < n && (isHostChar(s[k]) || s[k] == u'_')) ++k;
    while (k > h && s[k - 1] == u'.') --k;
    const std::u16string_view host = std::u16string_view(s).substr(h, k - h);
    if (!validSchemeHost(host) && !ipv4Host(host)) return std::nullopt;
    size_t end = consumeBody(s, k, false);
    return Found{trimEnd(s, i, end, k), false};
}

std::optional<Found> matchBareDomain(const std::u16string& s, size_t i) {
    const size_t n = s.size();
    size_t j = i;
    while (j < n && isHostChar(s[j])) ++j;
    // The longest run of labels that ends in a known top-level domain.
    std::vector<std::pair<size_t, size_t>> labels;  // [begin, end)
    size_t b = i;
    for (size_t k = i; k <= j; ++k) {
        if (k == j || s[k] == u'.') {
            labels.emplace_back(b, k);
            b = k + 1;
        }
    }
    std::optional<size_t> hostEnd;
    for (size_t l = 0; l < labels.size(); ++l) {
        auto [lb, le] = labels[l];
        if (!validLabel(std::u16string_view(s).substr(lb, le - lb))) break;
        if (l >= 1 && topLevelDomains().contains(asciiLower(std::u16string_view(s).substr(lb, le - lb)))) {
            hostEnd = le;
        }
    }
    if (!hostEnd) return std::nullopt;
    // "anna@example.com" is an address, and "example.comfoo" is no domain.
    if (*hostEnd < n && (s[*hostEnd] == u'@' || s[*hostEnd] == u'_' || s[*hostEnd] == u'+' || s[*hostEnd] == u'-' ||
                         isAlnum(s[*hostEnd]))) {
        return std::nullopt;
    }
    size_t end = consumeBody(s, *hostEnd, true);
    return Found{trimEnd(s, i, end, *hostEnd), true};
}

bool blocksScheme(char16_t prev) {
    return isAlnum(prev) || prev == u'_' || prev == u'$' || prev == u'#' || prev == u'@' || prev == 0xFF20;
}
bool blocksBareDomain(char16_t prev) {
    return isAlnum(prev) || prev == u'@' || prev == u'$' || prev == u'#' || prev == u'.' || prev == u'-' ||
           prev == u'_' || prev == u'/' || prev == 0xFF20 /* full-width @ */;
}

// A cheap test that rules out most words before the matchers run: a link written with its scheme has
// "://" right after the scheme's run of characters, and a bare domain has a dot within its host's run.
bool mayStartLink(const std::u16string& s, size_t i) {
    const size_t n = s.size();
    bool dotInHost = false, inHost = true;
    size_t j = i;
    for (; j < n; ++j) {
        const char16_t c = s[j];
        if (c == u'.') dotInHost |= inHost;
        else if (c == u'+') inHost = false;
        else if (c != u'-' && !isAlnum(c)) break;
    }
    return dotInHost || (j + 3 <= n && s[j] == u':' && s[j + 1] == u'/' && s[j + 2] == u'/');
}

}  // namespace

bool UriScanner::isKnownTopLevelDomain(std::string_view tld) { return topLevelDomains().contains(tld); }

size_t UriScanner::upperBoundOfLinks(std::u16string_view units) {
    // Every link has a host with a dot in it.
    return size_t(std::count(units.begin(), units.end(), u'.'));
}

std::vector<MarkedLink> UriScanner::scan(const std::shared_ptr<const std::string>& text) {
    std::vector<MarkedLink> links;
    if (!text || text->empty()) return links;
    scan(text, utf16::fromUtf8(*text), links);
    return links;
}

void UriScanner::scan(const std::shared_ptr<const std::string>& text, const std::u16string& s,
                      std::vector<MarkedLink>& links) {
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        if (!isAlnum(s[i])) {
            ++i;
            continue;
        }
        const char16_t prev = i ? s[i - 1] : u' ';
        std::optional<Found> found;
        if (mayStartLink(s, i)) {
            if (!blocksScheme(prev)) found = matchScheme(s, i);
            if (!found && !blocksBareDomain(prev)) found = matchBareDomain(s, i);
        }
        if (!found) {
            // Skip the rest of this word so that "xexample.com" is not found at its "example.com".
            while (i < n && (isAlnum(s[i]) || s[i] == u'_')) ++i;
            continue;
        }
        MarkedLink link;
        link.range = {i, found->end - i};
        link.parent = text;
        std::string linkText = utf16::toUtf8(std::u16string_view(s).substr(i, found->end - i));
        link.status = found->schemeAdded ? MarkedLink::SchemeAdded : MarkedLink::Valid;
        if (found->schemeAdded) linkText.insert(0, std::string_view("http://"));
        link.url = std::move(linkText);
        links.push_back(std::move(link));
        i = found->end;
    }
}

}  // namespace kit
