// The app under the sanitizers opens the Messages section and a conversation, then is told to quit:
// it exits with status 0, and neither AddressSanitizer, LeakSanitizer nor UndefinedBehaviorSanitizer
// has anything to say in its output (what a build without them prints is checked the same way).
// Light and dark screenshots of the thread are kept.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace messages_quit_window_test {

using corvana::testing::Screenshot;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kNavBar = 64;
constexpr int kSearchBar = 44;  // the conversations' search bar above their rows
constexpr int kInputBar = 44;   // a thread's input bar

class MessagesQuitWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    MessagesQuitWindowTest() { appLeakCheck = corvana::testing::WindowSession::LeakCheck::AtExit; }
    // Distinct colours of the first rows' avatars in the conversations list.
    int64_t avatarColours(const Screenshot& s) const {
        std::vector<uint32_t> seen;
        for (int yy = y + kNavBar; yy < y + kNavBar + 320; yy += 2)
            for (int xx = x + kColumnWidth; xx < x + kColumnWidth + 60; ++xx) seen.push_back(s.at(xx, yy));
        std::sort(seen.begin(), seen.end());
        return std::unique(seen.begin(), seen.end()) - seen.begin();
    }
};

TEST_P(MessagesQuitWindowTest, OpenMessagesThenQuitWithNothingReported) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark, [](kit::UserDefaults& defaults) { defaults.setBool(false, "useStreaming"); }));
    bool ok = false;
    Screenshot home = session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 300; }, ok, 60);
    ASSERT_TRUE(ok) << "no Home rows";

    // The Messages section: its conversations fill the list, their avatars after them.
    ASSERT_TRUE(session->key("ctrl+3"));
    Screenshot list = session->settled(
        [&](const Screenshot& s) {
            return s.differingPixels(home, x + kColumnWidth, y + kNavBar, w - kColumnWidth, 200) > 2000 && avatarColours(s) > 150;
        },
        ok, 45);
    save(list, "messagesquit-" + theme + "-list");
    ASSERT_TRUE(ok) << "avatar colours " << avatarColours(list) << "\n" << session->output();

    // The newest conversation: its thread replaces the list.
    ASSERT_TRUE(session->click(kColumnWidth + (w - kColumnWidth) / 2, kNavBar + kSearchBar + 40));
    Screenshot thread = session->settled(
        [&](const Screenshot& s) { return areaChange(s, list, kNavBar, h - kNavBar - kInputBar) > 5000; }, ok, 30);
    save(thread, "messagesquit-" + theme + "-thread");
    EXPECT_TRUE(ok) << "the thread did not open";

    // Told to quit (as a window close): a clean exit, with nothing from the sanitizers.
    const int status = session->terminateApp(90);
    const std::string output = session->output();
    ASSERT_NE(status, -1) << "the app did not exit\n" << output;
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << output;
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << output;
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: "}) {
        EXPECT_EQ(output.find(report), std::string::npos) << report << "\n" << output;
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, MessagesQuitWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace messages_quit_window_test
