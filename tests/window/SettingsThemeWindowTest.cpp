// Settings in the real window: opened from the accounts drawer, Look & Feel's theme chooser set to
// the dark theme, and on leaving Look & Feel the whole window repaints in the dark palette.
// Screenshots of each step are kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "tests/window/SandboxWindow.h"

namespace {

using corvana::testing::Screenshot;

constexpr int kColumnWidth = 90;
constexpr int kDrawerHeader = 58;
constexpr int kAccountRow = 80;
constexpr int kDrawerRow = 50;
constexpr int kAccountsButtonX = kColumnWidth + 18;
// The settings sheet: 540 by 620, centred; its rows are 44 high below a 44-point bar, each group
// after a header of 35 points (the first) or a header and the previous group's gap.
constexpr int kSheetW = 540, kSheetH = 620;
constexpr int kLookAndFeelY = 233;  // in the sheet: "Look & Feel", the first row of the second group
constexpr int kThemeRowY = 101;     // in Look & Feel: "Theme", the first row
constexpr int kDarkChoiceY = 120;   // in the chooser: "Dark Theme", its second row

int brightness(uint32_t p) { return int(p >> 16 & 0xff) + int(p >> 8 & 0xff) + int(p & 0xff); }

class SettingsThemeWindowTest : public ::testing::Test, public corvana::testing::SandboxWindow {
protected:
    void save(const Screenshot& shot, const std::string& name) { SandboxWindow::save(shot, "settings-" + name); }
    Screenshot settled(const std::function<bool(const Screenshot&)>& pred, int line = __builtin_LINE()) {
        bool ok = false;
        Screenshot shot = session->settled(pred, ok);
        EXPECT_TRUE(ok) << "the wait at line " << line;
        return shot;
    }
    bool changedFrom(const Screenshot& s, const Screenshot& before, int ax, int ay, int aw, int ah) const {
        return s.differingPixels(before, x + ax, y + ay, aw, ah) > 200;
    }
    // The mean brightness (0-765) of the timeline right of the sheet, below its photo tile, sampled.
    int timelineBrightness(const Screenshot& s) const {
        int64_t sum = 0, n = 0;
        for (int yy = y + sheetY + 360; yy < y + h - 10; yy += 5)
            for (int xx = x + sheetX + kSheetW + 10; xx < x + w - 10; xx += 5, ++n) sum += brightness(s.at(xx, yy));
        return n ? int(sum / n) : 0;
    }
    // The sheet's bar shows another title (or another palette) than in `before`.
    bool barChanged(const Screenshot& s, const Screenshot& before) const {
        return changedFrom(s, before, sheetX + 120, sheetY, kSheetW - 240, 44);
    }

    int sheetX = 0, sheetY = 0;
};

TEST_F(SettingsThemeWindowTest, DarkThemeChosenInLookAndFeelRepaintsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    ASSERT_EQ(session->signInOnAuthorizePage("alice", "sandbox"), "") << session->output();
    sheetX = (w - kSheetW) / 2;
    sheetY = (h - kSheetH) / 2;

    Screenshot light = settled([&](const Screenshot& s) { return timelineBrightness(s) > 600; });
    save(light, "0-light-home");
    const int lightLevel = timelineBrightness(light);

    // The drawer, then its "Settings" row under "Add account". Each step waits for the sheet's bar
    // to show the next screen's title.
    ASSERT_TRUE(session->click(kAccountsButtonX, 22));
    Screenshot drawer = settled([&](const Screenshot& s) { return changedFrom(s, light, 0, 0, 250, h); });
    ASSERT_TRUE(session->click(140, kDrawerHeader + kAccountRow + kDrawerRow + kDrawerRow / 2));
    Screenshot settings = settled([&](const Screenshot& s) { return barChanged(s, drawer); });
    save(settings, "1-light-root");

    ASSERT_TRUE(session->click(sheetX + 100, sheetY + kLookAndFeelY));
    Screenshot look = settled([&](const Screenshot& s) { return barChanged(s, settings); });
    save(look, "2-light-look-and-feel");
    ASSERT_TRUE(session->click(sheetX + 100, sheetY + kThemeRowY));
    Screenshot chooser = settled([&](const Screenshot& s) { return barChanged(s, look); });
    save(chooser, "3-light-theme-chooser");

    // Choosing repaints the palette at once and the chooser closes itself: Look & Feel in dark.
    ASSERT_TRUE(session->click(sheetX + 100, sheetY + kDarkChoiceY));
    Screenshot chosen = settled([&](const Screenshot& s) {
        return barChanged(s, chooser) && brightness(s.at(x + sheetX + 100, y + sheetY + kThemeRowY)) < 300;
    });
    save(chosen, "4-dark-look-and-feel");

    // Back to the root: closing Look & Feel re-themes the application, and the timeline beside the
    // sheet turns dark.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(session->click(sheetX + 40, sheetY + 22));
    Screenshot root = settled([&](const Screenshot& s) { return barChanged(s, chosen) && timelineBrightness(s) < lightLevel / 2; });
    const auto after = std::chrono::steady_clock::now();
    save(root, "5-dark-root");
    EXPECT_LT(timelineBrightness(root), lightLevel / 2);
    // For people reading the log: from the click to a settled dark screen, including the polling.
    std::printf("theme switch seen after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(after - before).count()));

    // Done closes the sheet over the dark window.
    ASSERT_TRUE(session->click(sheetX + kSheetW - 35, sheetY + 22));
    Screenshot dark = settled([&](const Screenshot& s) { return changedFrom(s, root, sheetX + 100, sheetY + 150, 300, 300); });
    save(dark, "6-dark-home");
    EXPECT_LT(timelineBrightness(dark), lightLevel / 2);
    EXPECT_TRUE(session->appRunning());
}

}  // namespace
