// Home's compose button in the real window against the sandbox: after sign-in a click on the button
// at the right of Home's bar opens the composer, a tweet typed through real X input is sent with the
// keyboard and the sandbox stores it; Home, read to its top, shows it at once. Light and dark
// screenshots are kept.
#include <gtest/gtest.h>

#include "tests/window/SandboxWindow.h"

namespace home_compose_window_test {

using corvana::testing::Screenshot;

constexpr int kNavBar = 64;         // the section's navigation bar, under the status bar
constexpr int kBarMiddle = 42;      // the middle of the bar's buttons
constexpr int kComposeFromRight = 30;  // the compose button is the outermost on the right
constexpr int kRowsBelowToast = 90;    // the first rows, below where a toast shows

class HomeComposeWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {};

TEST_P(HomeComposeWindowTest, TheComposeButtonOpensTheComposerAndTheTweetReachesTheSandbox) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    bool ok = false;
    Screenshot home = session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 400; }, ok, 30);
    ASSERT_TRUE(ok) << session->output();
    save(home, "home-compose-" + theme + "-home");

    ASSERT_TRUE(session->click(w - kComposeFromRight, kBarMiddle));
    // The composer covers the rows.
    Screenshot opened =
        session->settled([&](const Screenshot& s) { return areaChange(s, home, kNavBar, h - kNavBar) > 20000; }, ok, 20);
    EXPECT_TRUE(ok) << "no composer came up";
    save(opened, "home-compose-" + theme + "-opened");

    const int64_t before = sandboxTweets();
    ASSERT_GE(before, 0);
    ASSERT_TRUE(session->type("Written from Home"));
    Screenshot typed = session->settled(
        [&](const Screenshot& s) { return s.differingPixels(opened, x, y, w, h) > 200; }, ok, 20);
    EXPECT_TRUE(ok) << "the typed text never showed";
    save(typed, "home-compose-" + theme + "-typed");

    ASSERT_TRUE(session->key("ctrl+Return"));
    EXPECT_TRUE(corvana::testing::WindowSession::waitUntil([&] { return sandboxTweets() == before + 1; }, 30))
        << session->output();
    EXPECT_EQ(newestTweetText(), "Written from Home");
    Screenshot sent = session->settled(
        [&](const Screenshot& s) { return s.differingPixels(typed, x, y, w, h) > 200; }, ok, 20);
    EXPECT_TRUE(ok) << "the composer stayed on screen";
    save(sent, "home-compose-" + theme + "-sent");
    // Home was read to its top: the tweet just sent shows there at once, the rows below moved down
    // by its height, without a pull or a scroll (the band starts below the toast, and the shot waits for
    // the toast to go).
    const auto toastGone = [&](const Screenshot& s) { return s.at(x + w - 200, y + 30) == home.at(x + w - 200, y + 30); };
    Screenshot shown = session->settled(
        [&](const Screenshot& s) { return areaChange(s, home, kRowsBelowToast, 100) > 5000 && toastGone(s); }, ok, 30);
    EXPECT_TRUE(ok) << "the sent tweet did not come to the top of Home";
    save(shown, "home-compose-" + theme + "-shown");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, HomeComposeWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace home_compose_window_test
