// A second start on a home folder that a running app holds, as the desktop makes one for a corvana:
// link: it hands its URL to the running app and ends, and the running app opens the composer on the
// URL's text; the tweet sent from it carries the text.
#include <gtest/gtest.h>

#include "tests/window/SandboxWindow.h"

namespace second_start_window_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kNavBar = 64;

class SecondStartWindowTest : public ::testing::Test, protected corvana::testing::SandboxWindow {};

TEST_F(SecondStartWindowTest, ALinkOpenedWhileTheAppRunsOpensComposeInIt) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn(false));
    bool ok = false;
    Screenshot home = session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 400; }, ok, 30);
    ASSERT_TRUE(ok) << session->output();

    // The second start ends by itself, successfully, without a window of its own.
    EXPECT_EQ(session->runAnotherApp({"corvana:///post?Handed%20over%20by%20a%20link"}, 60), 0)
        << session->anotherAppOutput();
    EXPECT_TRUE(session->appRunning());

    Screenshot opened =
        session->settled([&](const Screenshot& s) { return areaChange(s, home, kNavBar, h - kNavBar) > 20000; }, ok, 30);
    EXPECT_TRUE(ok) << "no composer came up in the running app";
    save(opened, "second-start-compose");

    // The composer holds the link's text: sent as it is, it reaches the service.
    const int64_t before = sandboxTweets();
    ASSERT_GE(before, 0);
    ASSERT_TRUE(session->key("ctrl+Return"));
    EXPECT_TRUE(WindowSession::waitUntil([&] { return sandboxTweets() == before + 1; }, 30)) << session->output();
    EXPECT_EQ(newestTweetText(), "Handed over by a link");

    // Once the app has ended, the home folder is free again: the next start is a launch of its own.
    EXPECT_GE(session->terminateApp(60), 0);
    session.reset();
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_TRUE(session->appRunning());
}

}  // namespace second_start_window_test
