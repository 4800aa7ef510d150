// Settings in the real window: opened from the accounts drawer, Look & Feel's theme chooser set to
// the dark theme, and on leaving Look & Feel the whole window repaints in the dark palette.
// Screenshots of each step are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "tests/window/SettingsSheetWindow.h"

namespace settings_theme_window_test {

using corvana::testing::Screenshot;

constexpr int kThemeRowY = 101;    // in Look & Feel: "Theme", the first row
constexpr int kDarkChoiceY = 120;  // in the chooser: "Dark Theme", its second row

int brightness(uint32_t p) { return int(p >> 16 & 0xff) + int(p >> 8 & 0xff) + int(p & 0xff); }

class SettingsThemeWindowTest : public ::testing::Test, public corvana::testing::SettingsSheetWindow {
protected:
    void save(const Screenshot& shot, const std::string& name) { SandboxWindow::save(shot, "settings-" + name); }
    // The brightness (0-765) of the timeline's ground right of the sheet: the commonest colour of the
    // rows below the bar, so that the photo, GIF and video tiles of some rows do not count.
    int timelineBrightness(const Screenshot& s) const {
        std::map<uint32_t, int64_t> seen;
        for (int yy = y + 50; yy < y + h - 10; yy += 5)
            for (int xx = x + sheetX + kSheetW + 10; xx < x + w - 10; xx += 5) ++seen[s.at(xx, yy)];
        if (seen.empty()) return 0;
        return brightness(std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    }
};

TEST_F(SettingsThemeWindowTest, DarkThemeChosenInLookAndFeelRepaintsTheWindow) {
    // The drawer, then its "Settings" row under "Add account"; each step waits for the sheet's bar
    // to show the next screen's title.
    Screenshot light;
    Screenshot settings = openSettings(false, [&](const Screenshot& s) { return timelineBrightness(s) > 600; }, &light);
    ASSERT_FALSE(HasFatalFailure());
    save(light, "0-light-home");
    const int lightLevel = timelineBrightness(light);
    save(settings, "1-light-root");

    ASSERT_TRUE(clickSheet(100, kLookAndFeelY));
    Screenshot look = settled([&](const Screenshot& s) { return barChanged(s, settings); });
    save(look, "2-light-look-and-feel");
    ASSERT_TRUE(clickSheet(100, kThemeRowY));
    Screenshot chooser = settled([&](const Screenshot& s) { return barChanged(s, look); });
    save(chooser, "3-light-theme-chooser");

    // Choosing repaints the palette at once and the chooser closes itself: Look & Feel in dark.
    ASSERT_TRUE(clickSheet(100, kDarkChoiceY));
    Screenshot chosen = settled([&](const Screenshot& s) {
        return barChanged(s, chooser) && brightness(s.at(x + sheetX + 100, y + sheetY + kThemeRowY)) < 300;
    });
    save(chosen, "4-dark-look-and-feel");

    // Back to the root: closing Look & Feel re-themes the application, and the timeline beside the
    // sheet turns dark.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(clickSheet(40, 22));
    Screenshot root = settled([&](const Screenshot& s) { return barChanged(s, chosen) && timelineBrightness(s) < lightLevel / 2; });
    const auto after = std::chrono::steady_clock::now();
    save(root, "5-dark-root");
    EXPECT_LT(timelineBrightness(root), lightLevel / 2);
    // For people reading the log: from the click to a settled dark screen, including the polling.
    std::printf("theme switch seen after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(after - before).count()));

    // Done closes the sheet over the dark window.
    ASSERT_TRUE(clickSheet(kSheetW - 35, 22));
    Screenshot dark = settled([&](const Screenshot& s) { return changed(s, root, sheetX + 100, sheetY + 150, 300, 300); });
    save(dark, "6-dark-home");
    EXPECT_LT(timelineBrightness(dark), lightLevel / 2);
    EXPECT_TRUE(session->appRunning());
}

}  // namespace settings_theme_window_test
