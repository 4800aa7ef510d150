/*
 * Splits, joins and escapes URLs as plain text. Url::parse checks the whole string against a table
 * of legal characters, then cuts it into components that keep their percent-escapes, so
 * Url::string can join them again without encoding anything. Url::resolve parses a reference,
 * fills what it lacks from the base URL and tidies the path. Encoding and decoding are separate
 * steps for the caller: percentEncode and percentDecode work on single pieces of text, and
 * buildQuery and parseQuery apply them to each name and value.
 */
#include "kit/foundation/Url.h"

#include <array>
#include <charconv>

#include "kit/foundation/Text.h"

namespace kit::url {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }

// Only punctuation is listed here, because tableOf adds letters and digits to each set. UrlLegal
// is the one set that contains '%', so with any other set an existing escape is encoded again:
// "%20" becomes "%2520".
std::string_view extrasOf(CharacterSet set) {
    switch (set) {
        case CharacterSet::QueryAllowed: return "!$&'()*+,-./:;=?@_~";
        case CharacterSet::PathAllowed: return "!$&'()*+,-./:=@_~";
        case CharacterSet::HostAllowed: return "!$&'()*+,-.:;=[]_~";
        case CharacterSet::FragmentAllowed: return "!$&'()*+,-./:;=?@_~";
        case CharacterSet::UserAllowed:
        case CharacterSet::PasswordAllowed: return "!$&'()*+,-.;=_~";
        case CharacterSet::Unreserved: return "-._~";
        case CharacterSet::UrlLegal: return "-._~!*'();:@&=+$,/?%#[]";
    }
    return {};
}

using Table = std::array<bool, 128>;

// Builds a lookup for ASCII only; callers must test for c < 128 before indexing. alsoEscape is
// applied last, so it wins over the set, and its non-ASCII bytes are skipped because they would
// index past the table.
Table tableOf(CharacterSet set, std::string_view alsoEscape) {
    Table t{};
    for (int c = 0; c < 128; ++c) t[static_cast<size_t>(c)] = isAlnum(static_cast<char>(c));
    for (char c : extrasOf(set)) t[static_cast<unsigned char>(c)] = true;
    for (char c : alsoEscape)
        if (static_cast<unsigned char>(c) < 128) t[static_cast<unsigned char>(c)] = false;
    return t;
}

// Returns -1 for anything but a hex digit, which callers use as the validity test.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Changes ASCII letters only, whatever the C locale, and leaves other bytes alone.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool validUrlText(std::string_view text) {
    // Built once, on the first call, and shared by later ones.
    static const Table legal = tableOf(CharacterSet::UrlLegal, {});
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 128 || !legal[c]) return false;
        // A '%' must be followed by two hex digits inside the text, so "%4" and "%zz" are
        // rejected. Empty text passes.
        if (c == '%' && (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0))
            return false;
    }
    return true;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
    std::string in(input);
    std::string out;
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.erase(0, 3);
        } else if (in.starts_with("./")) {
            in.erase(0, 2);
        } else if (in.starts_with("/./")) {
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../") || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            // Removes the last segment along with its slash. With no slash left out is emptied, so
            // surplus ".." segments stop at the root.
            const auto cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // The search skips a leading slash so that it moves along with its segment. Starting
            // at 0 would find that same slash, move nothing and loop forever.
            const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

}  // namespace

std::string percentEncode(std::string_view text, CharacterSet allowed, std::string_view alsoEscape) {
    const Table table = tableOf(allowed, alsoEscape);
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Ill-formed input becomes U+FFFD before encoding, so the escapes always spell valid UTF-8.
    const std::string clean = text::sanitize(text);
    std::string out;
    out.reserve(clean.size());
    for (char ch : clean) {
        // Bytes of 128 and above must be unsigned here, or the shift below would give a negative
        // index. "é" is the bytes C3 A9 and comes out as "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if (c < 128 && table[c]) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string escapeComponent(std::string_view text) {
    return percentEncode(text, CharacterSet::UrlLegal, kLegalCharactersToEscape);
}

std::optional<std::string> percentDecode(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (plusAsSpace && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    // Validity is checked on the whole result, since one character can span several escapes:
    // "%C3%A9" decodes, while "%C3" alone gives nullopt.
    if (!text::isValidUtf8(out)) return std::nullopt;
    return out;
}

std::string buildQuery(const QueryItems& items, CharacterSet allowed) {
    std::string out;
    for (const auto& [name, value] : items) {
        // Each item writes at least '=', so out is empty only before the first one, even if that
        // item's name is empty.
        if (!out.empty()) out += '&';
        out += percentEncode(name, allowed);
        out += '=';
        out += percentEncode(value, allowed);
    }
    return out;
}

QueryItems parseQuery(std::string_view query, bool plusAsSpace) {
    QueryItems items;
    if (query.starts_with('?')) query.remove_prefix(1);
    // A piece that cannot be decoded is kept as it was written, including any '+', rather than
    // dropped.
    auto decode = [plusAsSpace](std::string_view s) { return percentDecode(s, plusAsSpace).value_or(std::string(s)); };
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
        if (part.empty()) continue;
        // Only the first '=' separates, so "a=b=c" gives "a" and "b=c". A part without '=' gets an
        // empty value.
        const size_t eq = part.find('=');
        if (eq == std::string_view::npos)
            items.emplace_back(decode(part), "");
        else
            items.emplace_back(decode(part.substr(0, eq)), decode(part.substr(eq + 1)));
    }
    return items;
}

std::optional<Url> Url::parse(std::string_view text) {
    if (!validUrlText(text)) return std::nullopt;
    Url url;
    std::string_view rest = text;

    const size_t colon = rest.find(':');
    const size_t delimiter = rest.find_first_of("/?#");
    // A colon ends a scheme only if it comes before any '/', '?' or '#'. So "a/b:c" is a relative
    // path, but "localhost:80/x" has the scheme "localhost" and the path "80/x".
    if (colon != std::string_view::npos && colon > 0 && (delimiter == std::string_view::npos || colon < delimiter)) {
        const std::string_view scheme = rest.substr(0, colon);
        bool valid = isAlpha(scheme[0]);
        for (char c : scheme) valid = valid && (isAlnum(c) || c == '+' || c == '-' || c == '.');
        if (!valid) return std::nullopt;
        url.scheme = lower(scheme);
        rest.remove_prefix(colon + 1);
    }

    // The fragment goes first because it may contain '?', and the query next because it may
    // contain '/'. "a?b#c?d" gives path "a", query "b" and fragment "c?d". A bare '#' or '?' sets
    // an empty value, which differs from an absent one when the URL is written out.
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const size_t question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view info = authority.substr(0, at);
            const size_t sep = info.find(':');
            url.user = std::string(info.substr(0, sep));
            if (sep != std::string_view::npos) url.password = std::string(info.substr(sep + 1));
            authority.remove_prefix(at + 1);
        }
        std::string_view portText;
        // A bracketed host contains colons of its own, so the port is looked for only after ']'.
        // The brackets are not stored; string() puts them back.
        if (authority.starts_with('[')) {
            const size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            url.host = lower(authority.substr(1, close - 1));
            const std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                portText = after.substr(1);
            }
        } else {
            const size_t sep = authority.rfind(':');
            url.host = lower(authority.substr(0, sep));
            if (sep != std::string_view::npos) portText = authority.substr(sep + 1);
        }
        // An empty port, as in "h:", counts as none. The end check rejects trailing characters
        // such as "80x", and from_chars reports overflow through error.
        if (!portText.empty()) {
            int32_t port = 0;
            const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
            if (error != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535)
                return std::nullopt;
            url.port = port;
        }
    }
    url.path = std::string(rest);
    return url;
}

// Fails only if the reference does not parse. The fragment always comes from the reference, never
// from the base.
std::optional<Url> Url::resolve(std::string_view reference) const {
    auto ref = Url::parse(reference);
    if (!ref) return std::nullopt;
    Url target;
    if (ref->isAbsolute()) {
        target = *ref;
        target.path = removeDotSegments(ref->path);
        return target;
    }
    target.scheme = scheme;
    if (ref->host) {
        target.user = ref->user;
        target.password = ref->password;
        target.host = ref->host;
        target.port = ref->port;
        target.path = removeDotSegments(ref->path);
        target.query = ref->query;
    } else {
        target.user = user;
        target.password = password;
        target.host = host;
        target.port = port;
        // An empty path refers to the base document, so the base query is kept unless the
        // reference brings one, even an empty one. Any other path drops the base query.
        if (ref->path.empty()) {
            target.path = path;
            target.query = ref->query ? ref->query : query;
        } else {
            if (ref->path.starts_with('/')) {
                target.path = removeDotSegments(ref->path);
            } else {
                std::string merged;
                if (host && path.empty()) {
                    merged.append("/").append(ref->path);
                } else {
                    const size_t slash = path.rfind('/');
                    // Replaces everything after the base's last slash: "/a/b" with "c" gives
                    // "/a/c". A base path without a slash is replaced whole.
                    merged = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ref->path;
                }
                target.path = removeDotSegments(merged);
            }
            target.query = ref->query;
        }
    }
    target.fragment = ref->fragment;
    return target;
}

std::string Url::pathAndQuery() const {
    std::string out = path.empty() && host ? "/" : path;
    if (query) out.append("?").append(*query);
    return out;
}

std::string Url::string() const {
    // Appended piece by piece: GCC 12 reports a false -Wrestrict on "x" + string temporaries.
    std::string out;
    if (!scheme.empty()) out.append(scheme).append(":");
    if (host) {
        out.append("//");
        if (user) {
            out.append(*user);
            if (password) out.append(":").append(*password);
            out.append("@");
        }
        // A colon within the host would otherwise read as the start of the port.
        if (host->find(':') != std::string::npos)
            out.append("[").append(*host).append("]");
        else
            out.append(*host);
        if (port) out.append(":").append(std::to_string(*port));
    }
    out.append(path);
    if (query) out.append("?").append(*query);
    if (fragment) out.append("#").append(*fragment);
    return out;
}

}  // namespace kit::url
