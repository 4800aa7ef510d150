/*
 * Checks which links UriScanner finds in running text and how each one is described. The first
 * test compares the found URLs alone, in text order, so a missed, extra or overlong link fails.
 * The second looks at a link's other fields: its range in UTF-16 units, its status and the parent
 * string it points into.
 */
#include <gtest/gtest.h>

#include "kit/components/UriScanner.h"

namespace {

struct Case {
    const char* text;
    std::vector<std::string> urls;  // the URLs found, in order
};

TEST(UriScanner, FindsLinksAndLeavesOutWhatIsNotPartOfThem) {
    const std::vector<Case> cases = {
        {"see http://example.com.", {"http://example.com"}},
        {"(see https://en.wikipedia.org/wiki/Foo_(bar))", {"https://en.wikipedia.org/wiki/Foo_(bar)"}},
        {"(https://x.org/a)", {"https://x.org/a"}},
        {"HTTPS://X.ORG/Path?q=1&r=2#frag, then", {"HTTPS://X.ORG/Path?q=1&r=2#frag"}},
        {"ftp://files.example.net/a.txt", {"ftp://files.example.net/a.txt"}},
        {"www.example.org and bit.ly/abc!", {"http://www.example.org", "http://bit.ly/abc"}},
        {"mail anna@example.com now", {}},
        {"file.txt node.js notes.app", {"http://notes.app"}},
        {"http://localhost/ http://no-tld javascript:alert(1)", {}},
        {"a\"http://x.org/b\"c", {"http://x.org/b"}},
        {"http://x.org/日本", {"http://x.org/"}},
        {"$example.com #example.com @example.com", {}},
        // An IPv4 host counts after a scheme only, and only as four numbers of at most 255 without
        // leading zeros.
        {"http://127.0.0.1:46729/web/article/5, then", {"http://127.0.0.1:46729/web/article/5"}},
        {"https://10.0.0.255/ 127.0.0.1/x http://1.2.3 http://1.2.3.4.5 http://256.1.1.1 http://01.2.3.4", {"https://10.0.0.255/"}},
        // A "+" ends a bare host but not a scheme's run of characters.
        {"a+https://x.org foo+bar.com svn+ssh://host.example.com sub-site.example.com",
         {"https://x.org", "http://bar.com", "http://sub-site.example.com"}},
    };
    for (const auto& c : cases) {
        auto links = kit::UriScanner::scan(std::string_view(c.text));
        std::vector<std::string> urls;
        for (const auto& l : links) urls.push_back(l.url);
        EXPECT_EQ(urls, c.urls) << c.text;
    }
}

TEST(UriScanner, LinkCarriesRangeParentAndStatus) {
    auto parent = std::make_shared<const std::string>("é example.com/x http://y.io");
    auto links = kit::UriScanner::scan(parent);
    ASSERT_EQ(links.size(), 2u);
    // The accented letter is two bytes but one UTF-16 unit, so with the space after it the link
    // starts at 2, not 3; "example.com/x" is 13 units.
    EXPECT_EQ(links[0].range, (kit::utf16::Range{2, 13}));
    EXPECT_EQ(links[0].status, kit::MarkedLink::SchemeAdded);
    EXPECT_EQ(links[0].url, "http://example.com/x");
    EXPECT_EQ(links[0].text(), "example.com/x");
    EXPECT_EQ(links[0].parent, parent);
    EXPECT_EQ(links[1].status, kit::MarkedLink::Valid);
    // The first link ends at 2 + 13 = 15 and a space follows, hence 16.
    EXPECT_EQ(links[1].range, (kit::utf16::Range{16, 11}));
}

}  // namespace
