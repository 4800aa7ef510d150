// The app in a real window on a private X display, driven with real X input.
#include <gtest/gtest.h>

#include "tests/support/TempHome.h"
#include "tests/window/WindowSession.h"

namespace {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

class AppWindowTest : public ::testing::Test {
protected:
    void save(const Screenshot& shot, const std::string& name) {
        std::string dir = corvana::testing::windowTestOutputDir();
        EXPECT_TRUE(shot.writePNG(dir + "/" + name + ".png"));
    }
    corvana::testing::TempHome home;
};

// The side-bar column is 90 points wide and its rows 84 points high; the section screens fill the
// rest of the window.
constexpr int kColumnWidth = 90;
constexpr int kRowHeight = 84;

TEST_F(AppWindowTest, OpensWithTheSideBarAndSwitchesSectionsByClickAndByKey) {
    WindowSession session(home.path(), {"--first-frame"});
    ASSERT_EQ(session.error(), "");
    ASSERT_FALSE(session.waitForWindow().empty()) << session.output();
    ASSERT_TRUE(session.waitForOutput("first-frame", 30)) << session.output();
    int x, y, w, h;
    ASSERT_TRUE(session.windowGeometry(x, y, w, h));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);

    // The first frame reaches the screen: the column is drawn, its pixels not all one colour.
    Screenshot home0;
    auto columnInk = [&](const Screenshot& shot) {
        Screenshot flat{shot.width, shot.height, std::vector<uint32_t>(shot.pixels.size(), shot.at(x + 1, y + 1))};
        return shot.differingPixels(flat, x, y, kColumnWidth, h);
    };
    EXPECT_TRUE(WindowSession::waitUntil(
        [&] {
            home0 = session.screenshot();
            return columnInk(home0) > 1000;
        },
        20));
    save(home0, "launch-home");

    // A click on the second row shows Mentions: the section area changes.
    ASSERT_TRUE(session.click(kColumnWidth / 2, kRowHeight + kRowHeight / 2));
    Screenshot mentions;
    EXPECT_TRUE(WindowSession::waitUntil(
        [&] {
            mentions = session.screenshot();
            return mentions.differingPixels(home0, x + kColumnWidth + 10, y, w - kColumnWidth - 10, h) > 50;
        },
        10));
    save(mentions, "click-mentions");

    // Ctrl+1 goes back to Home: the section area looks as it did at launch.
    ASSERT_TRUE(session.key("ctrl+1"));
    Screenshot back;
    EXPECT_TRUE(WindowSession::waitUntil(
        [&] {
            back = session.screenshot();
            return back.differingPixels(home0, x + kColumnWidth + 10, y, w - kColumnWidth - 10, h) == 0;
        },
        10));
    save(back, "ctrl1-home");
    EXPECT_TRUE(session.appRunning());
}

}  // namespace
