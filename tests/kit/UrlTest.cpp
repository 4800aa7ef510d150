#include <gtest/gtest.h>

#include "kit/foundation/Url.h"

using namespace kit::url;

TEST(PercentEncode, EachCharacterSetKeepsItsOwnCharacters) {
    // Space, quote, the reserved characters, "<", "~", a Latin letter and an emoji.
    const std::string input = "a b\"#%&*+/:;<=?@[]~\u00E9\U0001F600";
    const std::string tail = "%C3%A9%F0%9F%98%80";
    struct Case { CharacterSet set; std::string expected; };
    const Case cases[] = {
        {CharacterSet::QueryAllowed, "a%20b%22%23%25&*+/:;%3C=?@%5B%5D~" + tail},
        {CharacterSet::FragmentAllowed, "a%20b%22%23%25&*+/:;%3C=?@%5B%5D~" + tail},
        {CharacterSet::PathAllowed, "a%20b%22%23%25&*+/:%3B%3C=%3F@%5B%5D~" + tail},
        {CharacterSet::HostAllowed, "a%20b%22%23%25&*+%2F:;%3C=%3F%40[]~" + tail},
        {CharacterSet::UserAllowed, "a%20b%22%23%25&*+%2F%3A;%3C=%3F%40%5B%5D~" + tail},
        {CharacterSet::PasswordAllowed, "a%20b%22%23%25&*+%2F%3A;%3C=%3F%40%5B%5D~" + tail},
        {CharacterSet::Unreserved, "a%20b%22%23%25%26%2A%2B%2F%3A%3B%3C%3D%3F%40%5B%5D~" + tail},
        {CharacterSet::UrlLegal, "a%20b%22#%&*+/:;%3C=?@[]~" + tail},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncode(input, c.set), c.expected) << static_cast<int>(c.set);

    // A component escape leaves nothing with a meaning in a URL.
    EXPECT_EQ(escapeComponent(input), "a%20b%22%23%25%26%2A%2B%2F%3A%3B%3C%3D%3F%40%5B%5D~" + tail);
    EXPECT_EQ(escapeComponent("!'()$,"), "%21%27%28%29%24%2C");
    EXPECT_EQ(percentEncode("a.b~c-d_e", CharacterSet::Unreserved, ".~"), "a%2Eb%7Ec-d_e");
    // Invalid UTF-8 is encoded as the replacement character, never as stray bytes.
    EXPECT_EQ(percentEncode("x\xFF", CharacterSet::Unreserved), "x%EF%BF%BD");
}

TEST(PercentDecode, DecodesUtf8AndRejectsMalformedInput) {
    EXPECT_EQ(percentDecode("%E2%82%AC%20100%25"), "\u20AC 100%");
    EXPECT_EQ(percentDecode("a+b"), "a+b");
    EXPECT_EQ(percentDecode("a+b", true), "a b");
    EXPECT_EQ(percentDecode("%f0%9f%98%80"), "\U0001F600");
    for (const char* bad : {"%zz", "%4", "%", "abc%", "%FF", "%C3", "%C3%28", "%ED%A0%80"})
        EXPECT_EQ(percentDecode(bad), std::nullopt) << bad;

    const std::string text = "caf\u00E9 & \U0001F1E9\U0001F1EA ?=/%";
    for (CharacterSet set : {CharacterSet::QueryAllowed, CharacterSet::Unreserved, CharacterSet::UrlLegal})
        EXPECT_EQ(percentDecode(percentEncode(text, set, "%")), text);
}

TEST(Query, BuildsInOrderAndParsesLeniently) {
    EXPECT_EQ(buildQuery({{"q", "a b&c"}, {"lang", "\u00E9"}, {"empty", ""}}), "q=a%20b%26c&lang=%C3%A9&empty=");
    EXPECT_EQ(buildQuery({}), "");
    const QueryItems parsed = parseQuery("?q=a+b%26c&flag&=x&&bad=%zz&k=v=w");
    const QueryItems expected = {{"q", "a b&c"}, {"flag", ""}, {"", "x"}, {"bad", "%zz"}, {"k", "v=w"}};
    EXPECT_EQ(parsed, expected);
    EXPECT_EQ(parseQuery("a+b=1", false), (QueryItems{{"a+b", "1"}}));
}

TEST(Url, ParsesEveryPartAndLowerCasesSchemeAndHost) {
    auto url = Url::parse("HTTPS://User:p%40ss@Example.COM:8443/A/b?x=1&y=2#Frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->user, "User");
    EXPECT_EQ(url->password, "p%40ss");
    EXPECT_EQ(url->host, "example.com");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->path, "/A/b");
    EXPECT_EQ(url->query, "x=1&y=2");
    EXPECT_EQ(url->fragment, "Frag");
    EXPECT_EQ(url->pathAndQuery(), "/A/b?x=1&y=2");
    EXPECT_EQ(url->string(), "https://User:p%40ss@example.com:8443/A/b?x=1&y=2#Frag");

    auto v6 = Url::parse("http://[::1]:80");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    EXPECT_EQ(v6->port, 80);
    EXPECT_EQ(v6->pathAndQuery(), "/");
    EXPECT_EQ(v6->string(), "http://[::1]:80");

    auto mail = Url::parse("mailto:a@b.c?subject=Hi");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->scheme, "mailto");
    EXPECT_FALSE(mail->host);
    EXPECT_EQ(mail->path, "a@b.c");

    auto bare = Url::parse("http://h?");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->query, "");
    EXPECT_FALSE(bare->fragment);
    EXPECT_FALSE(bare->port);

    for (const char* bad : {"http://exa mple.com/", "http://h:99999/", "http://h:8x/", "http://\u00E9.com/",
                            "1http://h/", "http://h/%zz", "http://[::1/", "http://h/\"q\""})
        EXPECT_EQ(Url::parse(bad), std::nullopt) << bad;
}

TEST(Url, ResolvesReferencesAgainstABase) {
    const auto base = Url::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"g", "http://a/b/c/g"},         {"./g", "http://a/b/c/g"},     {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},            {"//g", "http://g"},           {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},     {"#s", "http://a/b/c/d;p?q#s"}, {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},          {"..", "http://a/b/"},          {"../g", "http://a/b/g"},
        {"../../../g", "http://a/g"},    {"/./g", "http://a/g"},         {"g;x=1/../y", "http://a/b/c/y"},
        {"HTTPS://Other/x/../y", "https://other/y"},
    };
    for (auto [reference, expected] : cases) {
        auto resolved = base->resolve(reference);
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->string(), expected) << reference;
    }
    EXPECT_EQ(Url::parse("http://h")->resolve("x")->string(), "http://h/x");
    EXPECT_EQ(base->resolve("a b"), std::nullopt);
}
