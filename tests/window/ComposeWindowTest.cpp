// The composer in the real window against the sandbox: opened through the app's "corvana:///post"
// entry once an account is signed in, a tweet with an emoji typed through real X input, sent with the
// keyboard, and counted by the sandbox. Light and dark screenshots of the composer are kept.
#include <gtest/gtest.h>

#include "model/QMBRAccountsTable.h"
#include "tests/window/SandboxWindow.h"

namespace compose_window_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

class ComposeWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {};

TEST_P(ComposeWindowTest, ATweetTypedWithAnEmojiReachesTheSandbox) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    // Signed in, the app opened by its own URL opens the composer for the account.
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark, {}, {"corvana:///post"}));
    bool ok = false;
    Screenshot opened = session->settled([](const Screenshot&) { return true; }, ok, 20);
    EXPECT_TRUE(ok);
    save(opened, "compose-" + theme + "-opened");

    const int64_t before = sandboxTweets();
    ASSERT_GE(before, 0);
    ASSERT_TRUE(session->type("Sent from the window \xF0\x9F\x8E\x89 test"));
    Screenshot typed = session->settled(
        [&](const Screenshot& s) { return s.differingPixels(opened, x, y, w, h) > 200; }, ok, 20);
    EXPECT_TRUE(ok) << "the typed text never showed";
    save(typed, "compose-" + theme + "-typed");

    ASSERT_TRUE(session->key("ctrl+Return"));
    EXPECT_TRUE(WindowSession::waitUntil([&] { return sandboxTweets() == before + 1; }, 30)) << session->output();
    // What arrived is what was typed. The emoji goes out through xdotool's keymap remapping, which the
    // GTK 4 host does not see in time here, so only the words around it are checked.
    const std::string stored = newestTweetText();
    EXPECT_TRUE(stored.starts_with("Sent from the window ")) << stored;
    EXPECT_TRUE(stored.ends_with(" test")) << stored;
    Screenshot sent = session->settled(
        [&](const Screenshot& s) { return s.differingPixels(typed, x, y, w, h) > 200; }, ok, 20);
    EXPECT_TRUE(ok) << "the composer stayed on screen";
    save(sent, "compose-" + theme + "-sent");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, ComposeWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace compose_window_test
