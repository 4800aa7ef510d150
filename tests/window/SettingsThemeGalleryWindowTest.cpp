// The theme gallery in the real window against the sandbox's theme server: Settings, Look & Feel,
// Custom Theme Builder, then "Top Themes" presents the gallery's page screen with the server's page
// in the web view; on the way, About at the end of the settings root. Light and dark screenshots are
// kept.
#include <gtest/gtest.h>

#include "tests/window/SettingsSheetWindow.h"

namespace settings_theme_gallery_window_test {

using corvana::testing::Screenshot;

// The root scrolled to its end: "About Corvana ..." is the row above the last one ("Review us ..."),
// which sits above the grouped gap of 10.
constexpr int kAboutY = 620 - 10 - 44 - 22;
constexpr int kBuilderY = 145;    // Look & Feel: "Custom Theme Builder", the second row
constexpr int kTopThemesY = 185;  // Themes: "Top Themes", the first row under "Find Themes"

class SettingsThemeGalleryWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SettingsSheetWindow {
protected:
    // The sandbox's page is drawn: white page background, and the dark letters of its heading at
    // the top left under the bar.
    bool pageDrawn(const Screenshot& s) const {
        if ((s.at(x + w - 120, y + h - 160) & 0xffffff) != 0xffffff) return false;
        int64_t ink = 0;
        for (int yy = y + 64; yy < y + 104; ++yy)
            for (int xx = x + 16; xx < x + 236; ++xx)
                if (const uint32_t p = s.at(xx, yy); int(p >> 16 & 0xff) + int(p >> 8 & 0xff) + int(p & 0xff) < 200) ++ink;
        return ink > 300;
    }
};

TEST_P(SettingsThemeGalleryWindowTest, TopThemesShowsTheServersGalleryPage) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    Screenshot root = openSettings(dark, [&](const Screenshot& s) { return colours(s, 100) > 100; });
    ASSERT_FALSE(HasFatalFailure());

    // About, at the end of the root, then back to the root's top.
    ASSERT_TRUE(session->wheel(sheetX + kSheetW / 2, sheetY + 300, 15));
    Screenshot end = settled([&](const Screenshot& s) { return changed(s, root, sheetX, sheetY + 44, kSheetW, kSheetH - 44); });
    ASSERT_TRUE(clickSheet(100, kAboutY));
    Screenshot about = settled([&](const Screenshot& s) { return barChanged(s, end); });
    save(about, "settings-" + theme + "-about");
    ASSERT_TRUE(clickSheet(40, 22));
    settled([&](const Screenshot& s) { return barChanged(s, about); });
    ASSERT_TRUE(session->wheel(sheetX + kSheetW / 2, sheetY + 300, -15));
    settled([&](const Screenshot& s) { return !changed(s, root, sheetX, sheetY, kSheetW, kSheetH, 50); });

    ASSERT_TRUE(clickSheet(100, kLookAndFeelY));
    Screenshot look = settled([&](const Screenshot& s) { return barChanged(s, root); });
    ASSERT_TRUE(clickSheet(100, kBuilderY));
    Screenshot themes = settled([&](const Screenshot& s) { return barChanged(s, look); });
    save(themes, "settings-" + theme + "-themes");

    // The gallery is presented over the window; its page loads behind the "Loading..." overlay.
    ASSERT_TRUE(clickSheet(100, kTopThemesY));
    Screenshot page = settled([&](const Screenshot& s) { return pageDrawn(s); });
    save(page, "settings-" + theme + "-gallery-top");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, SettingsThemeGalleryWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace settings_theme_gallery_window_test
