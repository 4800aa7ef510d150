#pragma once
// Finds the web links in a short text (a tweet, a profile) and returns them as marked links.
//
// Recognised: URLs with an explicit http, https, ftp or ftps scheme, their host a domain or an IPv4
// address ("http://10.0.0.2:8080/a"), and bare domains ("www.x.org", "example.com/path") whose last
// label is a known top-level domain; a bare domain gets "http://" in its URL. A link stops at white space, at a character that cannot stand in a URL, or at the first
// non-ASCII character after the host; trailing sentence punctuation and unbalanced closing brackets
// are left out. Ranges are in UTF-16 code units of the parent string.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Text.h"

namespace kit {

// One link found in a text.
struct MarkedLink {
    enum Status : int32_t {
        Valid = 0,          // written with its scheme (and every mention and hashtag link)
        SchemeAdded = 1,    // a bare domain; the URL has "http://" in front of the text
    };

    std::string url;                            // what the link opens: "https://x.org/a", "@anna", "#tag"
    utf16::Range range;                         // where its text sits in the parent string
    std::shared_ptr<const std::string> parent;  // the string it was found in (shared by the text's links)
    int32_t status = Valid;

    // The text the link covers in its parent.
    std::string text() const { return parent ? utf16::substring(*parent, range) : std::string(); }
    bool operator==(const MarkedLink& o) const {
        return url == o.url && range == o.range && status == o.status &&
               (parent == o.parent || (parent && o.parent && *parent == *o.parent));
    }
};

class UriScanner {
public:
    // Every link of the text, in text order.
    static std::vector<MarkedLink> scan(const std::shared_ptr<const std::string>& text);
    static std::vector<MarkedLink> scan(std::string_view text) {
        return scan(std::make_shared<const std::string>(text));
    }
    // The same appended to `out`, given the text already converted to UTF-16 (`units`).
    static void scan(const std::shared_ptr<const std::string>& text, const std::u16string& units,
                     std::vector<MarkedLink>& out);
    // At least as many links as scan can find in the text: reserving this many keeps a long text's
    // links from being moved as the list grows.
    static size_t upperBoundOfLinks(std::u16string_view units);
    // Whether the (lower-case ASCII) name is a top-level domain the scanner knows.
    static bool isKnownTopLevelDomain(std::string_view tld);
};

}  // namespace kit
