/*
 * Runs the entity decoder over a table: named, decimal and hex references become UTF-8 in one
 * pass, and unknown names, invalid code points and references without a semicolon come out
 * unchanged.
 */
#include "kit/components/HTMLEntities.h"

#include <gtest/gtest.h>

namespace {

TEST(HTMLEntities, DecodeTable) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Fish &amp; chips", "Fish & chips"},
        {"&lt;b&gt; &quot;x&quot; &apos;", "<b> \"x\" '"},
        {"I &hearts; it&hellip;", "I \u2665 it\u2026"},
        {"&#9829; &#x2665; &#X1F600;", "\u2665 \u2665 \U0001F600"},
        {"&amp;lt; decoded once", "&lt; decoded once"},
        {"&unknown; & &#xD800; &#0; &#99999999; &amp", "&unknown; & &#xD800; &#0; &#99999999; &amp"},
        {"trailing &", "trailing &"},
        {"", ""},
    };
    // Streaming the input makes a failing row name itself.
    for (const auto& c : cases) EXPECT_EQ(kit::htmlentities::decode(c.in), c.out) << c.in;
}

}  // namespace
