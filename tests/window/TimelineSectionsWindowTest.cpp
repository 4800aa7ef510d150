// The Mentions, Likes, Retweets and Stacked sections in the real window against the sandbox: after
// sign-in, a click on each entry of the side bar shows that section's screen, and Mentions, Likes and
// Retweets fill with rows (text, avatars). Light and dark screenshots are kept for people to look at.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/window/SandboxWindow.h"

namespace timeline_sections_window_test {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kRowHeight = 84;    // one entry of the column
constexpr int kNavBar = 64;       // the section's navigation bar

class TimelineSectionsWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    int64_t sectionChange(const Screenshot& a, const Screenshot& b) const {
        return a.differingPixels(b, x + kColumnWidth + 10, y, w - kColumnWidth - 10, h);
    }
    // Clicks the side-bar entry of a section and waits for the section area to change and settle.
    Screenshot openSection(int index, const Screenshot& before, const std::function<bool(const Screenshot&)>& ready) {
        EXPECT_TRUE(session->click(kColumnWidth / 2, index * kRowHeight + kRowHeight / 2));
        bool ok = false;
        // The bar's title changes with the section; rows arriving in the section shown before do not
        // count as the switch.
        const auto titleChanged = [&](const Screenshot& s) {
            return s.differingPixels(before, x + kColumnWidth + 80, y, w - kColumnWidth - 160, 44) > 0;
        };
        Screenshot shot = session->settled(
            [&](const Screenshot& s) { return titleChanged(s) && sectionChange(s, before) > 500 && ready(s); }, ok, 30);
        EXPECT_TRUE(ok) << "section " << index << ": colours " << colours(shot, kNavBar);
        return shot;
    }
};

TEST_P(TimelineSectionsWindowTest, MentionsAndLikesShowRowsFromTheSideBar) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    bool ok = false;
    const auto rows = [&](const Screenshot& s) { return colours(s, kNavBar) > 300; };
    // Home holds its rows before the other sections are opened.
    Screenshot first = session->settled(rows, ok, 30);
    Screenshot mentions = openSection(1, first, rows);
    save(mentions, "sections-" + theme + "-mentions");
    Screenshot likes = openSection(4, mentions, rows);
    save(likes, "sections-" + theme + "-likes");
    EXPECT_GT(sectionChange(likes, mentions), 5000);

    // Alice's tweets that others retweeted; the stacked section is its own screen too (it lists the home
    // rows once the home section holds them).
    Screenshot retweets = openSection(7, likes, rows);
    save(retweets, "sections-" + theme + "-retweets");
    Screenshot stacked = openSection(8, retweets, [](const Screenshot&) { return true; });
    save(stacked, "sections-" + theme + "-stacked");

    // Back to Mentions with the keyboard: its bar and rows again (avatars may have arrived meanwhile).
    ASSERT_TRUE(session->key("ctrl+2"));
    Screenshot again = session->settled(
        [&](const Screenshot& s) {
            // The title, not the avatar button at its left, which may have got its picture meanwhile.
            return s.differingPixels(mentions, x + kColumnWidth + 80, y, w - kColumnWidth - 160, 44) == 0 && rows(s);
        },
        ok, 15);
    EXPECT_TRUE(ok) << sectionChange(again, mentions);
    save(again, "sections-" + theme + "-mentions-again");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, TimelineSectionsWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace timeline_sections_window_test
