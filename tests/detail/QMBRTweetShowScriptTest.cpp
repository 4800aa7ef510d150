// The page script's link finding, run in Node (it needs no DOM for this): which users, hashtags,
// lists and web links of a tweet text become links, and where each goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/TestData.h"

namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

TEST(TweetShowScript, TurnsUsersTagsListsAndLinksIntoRoutedLinks) {
    ASSERT_EQ(std::system("node --version >/dev/null 2>&1"), 0) << "node is not installed (./dev installs it)";
    const std::string script = corvana::testing::sourceResourcesDir() + "/detail/jsparser.js";
    // Each input, then its pieces: plain text as is, links as [label -> href].
    const std::string program = R"JS(
const { tokenize } = require(process.argv[1]);
const inputs = [
  "hi @ada and @bob_2!",
  "#café #1 a#b mail@host.example",
  "list @owner/my-list here",
  "see https://ex.example/a?b=1, then (http://x.example/).",
  "<b>not markup</b> & @x",
];
for (const input of inputs) {
  const pieces = tokenize(input).map(p => typeof p === "string" ? p : "[" + p.label + " -> " + p.href + "]");
  console.log(pieces.join("|"));
}
)JS";
    const std::string out = run("node -e '" + program + "' " + script + " 2>&1");
    EXPECT_EQ(out,
              "hi |[@ada -> http://CorvanaParser/User/ada]| and |[@bob_2 -> http://CorvanaParser/User/bob_2]|!\n"
              "[#café -> http://CorvanaParser/Hash/%23caf%C3%A9]| #1 a#b mail@host.example\n"
              "list |[@owner/my-list -> http://CorvanaParser/List/owner/my-list]| here\n"
              "see |[https://ex.example/a?b=1 -> https://ex.example/a?b=1]|, then (|[http://x.example/ -> http://x.example/]|).\n"
              "<b>not markup</b> & |[@x -> http://CorvanaParser/User/x]\n");
}

}  // namespace
