// The sandbox's reader: the app's deployment points the link preview and the reader screen at it, and
// it shows the linked address as text in the asked theme, never as markup.
#include <gtest/gtest.h>

#include "tests/sandbox/SandboxTestSupport.h"

namespace corvana::testing {
namespace {

TEST(SandboxReader, ServesTheReaderTheDeploymentNamesAndEscapesTheLink) {
    SandboxFixture s;
    ASSERT_TRUE(s.started);
    const std::string base = "http://127.0.0.1:" + std::to_string(s.port());
    EXPECT_NE(s.server().deploymentConfig().find("corvana.readerBase = " + base + "\n"), std::string::npos);
    auto light = s.client()->Get("/read/index.php?forcetheme=true&theme=light&url=https%3A%2F%2Fnews.example%2Fa");
    ASSERT_TRUE(light);
    EXPECT_EQ(light->status, 200);
    EXPECT_NE(light->body.find("https://news.example/a"), std::string::npos);
    EXPECT_NE(light->body.find("background:#ffffff"), std::string::npos);
    auto dark = s.client()->Get("/read/index.php?theme=dark&url=%3Cscript%3Ealert(1)%3C%2Fscript%3E");
    ASSERT_TRUE(dark);
    EXPECT_NE(dark->body.find("background:#1c1c1e"), std::string::npos);
    EXPECT_EQ(dark->body.find("<script>"), std::string::npos) << dark->body;
    EXPECT_NE(dark->body.find("&lt;script&gt;"), std::string::npos);
    // The other web pages show what their address names as text too.
    auto page = s.client()->Get("/web/%3Cb%3Ex");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body.find("<b>x"), std::string::npos) << page->body;
}

}  // namespace
}  // namespace corvana::testing
