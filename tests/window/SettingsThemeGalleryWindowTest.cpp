// The theme gallery in the real window against the sandbox's theme server: Settings, Look & Feel,
// Custom Theme Builder, then "Top Themes" presents the gallery's page screen with the server's page
// in the web view. Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include "tests/window/SandboxWindow.h"

namespace {

using corvana::testing::Screenshot;

constexpr int kColumnWidth = 90;
constexpr int kDrawerHeader = 58;
constexpr int kAccountRow = 80;
constexpr int kDrawerRow = 50;
constexpr int kAccountsButtonX = kColumnWidth + 18;
// The settings sheet (540 by 620, centred) and rows in it, below its 44-point bar.
constexpr int kSheetW = 540, kSheetH = 620;
constexpr int kLookAndFeelY = 233;  // root: "Look & Feel"
constexpr int kBuilderY = 145;      // Look & Feel: "Custom Theme Builder", the second row
constexpr int kTopThemesY = 185;    // Themes: "Top Themes", the first row under "Find Themes"

class SettingsThemeGalleryWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    Screenshot settled(const std::function<bool(const Screenshot&)>& pred, int line = __builtin_LINE()) {
        bool ok = false;
        Screenshot shot = session->settled(pred, ok, 30);
        EXPECT_TRUE(ok) << "the wait at line " << line;
        return shot;
    }
    bool changed(const Screenshot& s, const Screenshot& before, int ax, int ay, int aw, int ah, int64_t least = 200) const {
        return s.differingPixels(before, x + ax, y + ay, aw, ah) > least;
    }
    bool barChanged(const Screenshot& s, const Screenshot& before) const {
        return changed(s, before, sheetX + 120, sheetY, kSheetW - 240, 44);
    }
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
    int sheetX = 0, sheetY = 0;
};

TEST_P(SettingsThemeGalleryWindowTest, TopThemesShowsTheServersGalleryPage) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(start(dark));
    ASSERT_EQ(session->signInOnAuthorizePage("alice", "sandbox"), "") << session->output();
    sheetX = (w - kSheetW) / 2;
    sheetY = (h - kSheetH) / 2;
    Screenshot home = settled([&](const Screenshot& s) { return colours(s, 100) > 100; });

    ASSERT_TRUE(session->click(kAccountsButtonX, 22));
    Screenshot drawer = settled([&](const Screenshot& s) { return changed(s, home, 0, 0, 250, h); });
    ASSERT_TRUE(session->click(140, kDrawerHeader + kAccountRow + kDrawerRow + kDrawerRow / 2));
    Screenshot root = settled([&](const Screenshot& s) { return barChanged(s, drawer); });
    ASSERT_TRUE(session->click(sheetX + 100, sheetY + kLookAndFeelY));
    Screenshot look = settled([&](const Screenshot& s) { return barChanged(s, root); });
    ASSERT_TRUE(session->click(sheetX + 100, sheetY + kBuilderY));
    Screenshot themes = settled([&](const Screenshot& s) { return barChanged(s, look); });
    save(themes, "settings-" + theme + "-themes");

    // The gallery is presented over the window; its page loads behind the "Loading..." overlay.
    ASSERT_TRUE(session->click(sheetX + 100, sheetY + kTopThemesY));
    Screenshot page = settled([&](const Screenshot& s) { return pageDrawn(s); });
    save(page, "settings-" + theme + "-gallery-top");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, SettingsThemeGalleryWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
