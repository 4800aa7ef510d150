// Timeline actions in the real window against the sandbox: a long press on the first row's avatar
// opens the user's menu, "Mute" and then "Forever" mute that user and their rows leave the home
// timeline; Ctrl+F puts the keyboard into the timeline's search bar, a text nothing matches empties
// the results, erasing it brings the list back. Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/window/SandboxWindow.h"

namespace timeline_actions_window_test {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kNavBar = 64;       // the section's navigation bar
constexpr uint32_t kDestructiveRed = 0xff0000;  // the title colour of a menu's destructive entry
constexpr int kMenuRow = 44;      // the height of a menu entry
constexpr int kAvatarX = 112, kFirstAvatarY = 76;  // the centre of the first row's avatar

class TimelineActionsWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    void startSignedIn(bool dark) {
        SandboxWindow::startSignedIn(dark, [](kit::UserDefaults& defaults) { defaults.setBool(false, "useStreaming"); });
    }
    // Waits for the home rows; false (after a skip message) when this build's Home section has none.
    bool homeRows(Screenshot& rows) {
        bool ok = false;
        rows = session->settled([&](const Screenshot& s) { return colours(s, kNavBar, h) > 300; }, ok, 30);
        return ok;
    }
    // Clicks the entry `above` rows above a menu's destructive (red) entry; false when no menu shows.
    bool chooseAboveDestructive(int above) {
        bool ok = false;
        Screenshot menu = session->settled([&](const Screenshot& s) { return session->findColor(s, kDestructiveRed).count > 3; },
                                           ok, 10);
        if (!ok) return false;
        menus.push_back(menu);
        const auto red = session->findColor(menu, kDestructiveRed);
        return session->click(red.x + red.w / 2, red.y + red.h / 2 - above * kMenuRow);
    }

    std::vector<Screenshot> menus;
};

TEST_P(TimelineActionsWindowTest, MuteFromTheRowMenuThenSearchWithTheKeyboard) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    Screenshot rows;
    if (!homeRows(rows)) {
        save(rows, "tlactions-" + theme + "-no-rows");
        FAIL() << "the Home section shows no timeline rows";
    }
    save(rows, "tlactions-" + theme + "-rows");

    // Hold the first row's avatar: the user's menu. "Mute" is the entry above "Report for Spam",
    // and the duration menu that follows has "Forever" in red.
    ASSERT_TRUE(session->hold(kAvatarX, kFirstAvatarY, 1.2));
    // A machine under load may deliver the press late enough that the hold reads as a tap that
    // the row ignores: a person would hold again.
    bool menuShown = chooseAboveDestructive(1);
    if (!menuShown) {
        ASSERT_TRUE(session->hold(kAvatarX, kFirstAvatarY, 1.2));
        menuShown = chooseAboveDestructive(1);
    }
    if (!menuShown) {
        save(session->screenshot(), "tlactions-" + theme + "-no-menu");
        FAIL() << "no user menu";
    }
    save(menus.back(), "tlactions-" + theme + "-user-menu");
    if (!chooseAboveDestructive(0)) {
        save(session->screenshot(), "tlactions-" + theme + "-no-duration-menu");
        FAIL() << "no duration menu";
    }
    save(menus.back(), "tlactions-" + theme + "-duration-menu");
    // The first row's author is muted: the rows at the top are another user's now.
    bool ok = false;
    Screenshot muted = session->settled(
        [&](const Screenshot& s) {
            return session->findColor(s, kDestructiveRed).count == 0 && areaChange(s, rows, kNavBar, 80) > 800;
        },
        ok, 45);
    EXPECT_TRUE(ok) << "top row changed by " << areaChange(muted, rows, kNavBar, 80);
    save(muted, "tlactions-" + theme + "-muted");

    // Ctrl+F: the search bar takes the keyboard. A text no row has leaves an empty results table
    // over the list; erasing it brings the list back.
    ASSERT_TRUE(session->key("ctrl+f"));
    ASSERT_TRUE(session->type("qqqzzz"));
    Screenshot empty = session->settled([&](const Screenshot& s) { return colours(s, kNavBar + 60, h) < 40; }, ok, 15);
    EXPECT_TRUE(ok) << "colours under the search bar " << colours(empty, kNavBar + 60, h);
    save(empty, "tlactions-" + theme + "-search-empty");
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(session->key("BackSpace"));
    Screenshot back = session->settled([&](const Screenshot& s) { return colours(s, kNavBar + 60, h) > 300; }, ok, 15);
    EXPECT_TRUE(ok) << "colours " << colours(back, kNavBar + 60, h);
    // A letter most rows have: the matches fill the results, which leave out the list's photo tiles,
    // so the area under the bar changes throughout.
    ASSERT_TRUE(session->type("e"));
    Screenshot matches = session->settled(
        [&](const Screenshot& s) { return colours(s, kNavBar + 60, h) > 200 && areaChange(s, back, kNavBar + 60, h - kNavBar - 60) > 5000; },
        ok, 15);
    EXPECT_TRUE(ok) << "changed " << areaChange(matches, back, kNavBar + 60, h - kNavBar - 60);
    save(matches, "tlactions-" + theme + "-search-matches");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, TimelineActionsWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace timeline_actions_window_test
