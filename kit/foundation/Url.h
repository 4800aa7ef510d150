#pragma once
// Percent-encoding, query strings and URL parsing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit::url {

// The ASCII characters a percent-encoding leaves as they are; every other byte of the UTF-8 text,
// and every non-ASCII character, is written as "%XX" with upper-case hex digits.
enum class CharacterSet {
    QueryAllowed,     // letters, digits and !$&'()*+,-./:;=?@_~
    PathAllowed,      // letters, digits and !$&'()*+,-./:=@_~
    HostAllowed,      // letters, digits and !$&'()*+,-.:;=[]_~
    FragmentAllowed,  // letters, digits and !$&'()*+,-./:;=?@_~
    UserAllowed,      // letters, digits and !$&'()*+,-.;=_~
    PasswordAllowed,  // same as UserAllowed
    // RFC 3986 unreserved: letters, digits and -._~ (what OAuth signatures require).
    Unreserved,
    // Every character that may stand in a URL: the unreserved and reserved characters and "%".
    // Spaces, quotation marks, <>\^`{|}, control and non-ASCII characters are escaped.
    UrlLegal,
};

// The reserved characters that escaping "as a URL component" adds to UrlLegal.
inline constexpr std::string_view kLegalCharactersToEscape = "!*'();:@&=+$,/?%#[]";

// Escapes every byte outside the set, plus each ASCII character listed in alsoEscape.
std::string percentEncode(std::string_view text, CharacterSet allowed, std::string_view alsoEscape = {});
// UrlLegal with kLegalCharactersToEscape: a value safe to place anywhere in a URL.
std::string escapeComponent(std::string_view text);

// Decodes every "%XX". nullopt when an escape is malformed ("%4", "%zz") or the result is not
// UTF-8. "+" stays "+" unless plusAsSpace (form encoding).
std::optional<std::string> percentDecode(std::string_view text, bool plusAsSpace = false);

using QueryItems = std::vector<std::pair<std::string, std::string>>;
// "name=value" pairs in the given order joined with "&", both sides encoded with the set.
std::string buildQuery(const QueryItems& items, CharacterSet allowed = CharacterSet::Unreserved);
// Splits at "&" and each part at its first "=" (a part without "=" gives an empty value);
// empty parts are dropped; names and values are decoded, and kept as written when they do not decode.
QueryItems parseQuery(std::string_view query, bool plusAsSpace = true);

// A URL split into its parts. The parts stay percent-encoded as written; the scheme and the host
// are lower-cased. An IPv6 host is kept without its brackets.
struct Url {
    std::string scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;  // present when the URL has an authority ("//")
    std::optional<int32_t> port;
    std::string path;
    std::optional<std::string> query;     // after "?", without it
    std::optional<std::string> fragment;  // after "#", without it

    // nullopt for text with characters that may not stand in a URL (spaces, non-ASCII, controls),
    // a bad port or a malformed scheme. Relative references parse with an empty scheme.
    static std::optional<Url> parse(std::string_view text);
    // The reference resolved against this URL as a base (RFC 3986 section 5.2, with "." and ".."
    // segments removed). nullopt when the reference does not parse.
    std::optional<Url> resolve(std::string_view reference) const;

    bool isAbsolute() const { return !scheme.empty(); }
    // The path followed by "?query" when there is one, as an HTTP request line needs it.
    std::string pathAndQuery() const;
    std::string string() const;

    bool operator==(const Url&) const = default;
};

}  // namespace kit::url
