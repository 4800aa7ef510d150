// The map screens in the real window against the sandbox: the search tab's Nearby row opens the map
// around a scripted position, the native map showing the sandbox's tiles with pins of nearby tweets; the wheel
// zooms it; "Who to Follow" opens the suggested categories and a category its users. Light and dark
// screenshots are kept, with the search tab scrolled to its popular tweets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/window/SandboxWindow.h"

namespace maps_window_test {

using corvana::testing::Screenshot;

constexpr int kColumnWidth = corvana::testing::SandboxWindow::kSideBarWidth;
constexpr int kRowHeight = 84;    // its rows; Search is the fourth
constexpr int kNavBar = 44;
constexpr int kNearbyRowY = corvana::testing::SandboxWindow::kSearchNearbyRowY;
constexpr int kFirstRowY = kNavBar + 60;

class MapsWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // The app's location is the scripted stand-in at a fixed position, so the map has a place to open.
    void startSignedIn(bool dark) {
        ::setenv("CORVANA_LOCATION_SCRIPTED", "51.5,-0.12", 1);
        SandboxWindow::startSignedIn(dark);
    }
    int64_t sectionChange(const Screenshot& a, const Screenshot& b) const {
        return a.differingPixels(b, x + kColumnWidth + 10, y + kNavBar, w - kColumnWidth - 10, h - kNavBar);
    }
    Screenshot changedFrom(const Screenshot& before, int64_t atLeast = 500, double seconds = 30) {
        bool ok = false;
        Screenshot shot = session->settled([&](const Screenshot& s) { return sectionChange(s, before) > atLeast; }, ok, seconds);
        EXPECT_TRUE(ok) << session->output();
        return shot;
    }
    // How many pixels of the map under its type control differ from the plain sheet a map shows
    // before its tiles come (the land of the sandbox's tiles is near it; roads and water are not).
    int64_t tilePixels(const Screenshot& shot, bool dark) const {
        const uint32_t sheet = dark ? 0x26292e : 0xece8df;
        int64_t n = 0;
        for (int yy = y + kNavBar + 120; yy < y + h; ++yy)
            for (int xx = x + kColumnWidth + 10; xx < x + w; ++xx) {
                const uint32_t c = shot.at(xx, yy);
                int diff = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    diff = std::max(diff, std::abs(int((c >> shift) & 0xff) - int((sheet >> shift) & 0xff)));
                n += diff > 24;
            }
        return n;
    }
};

TEST_P(MapsWindowTest, NearbyMapAndSuggestedUsers) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    bool ok = false;
    session->settled([](const Screenshot&) { return true; }, ok, 20);  // the home timeline, drawn
    ASSERT_TRUE(session->click(kColumnWidth / 2, 3 * kRowHeight + kRowHeight / 2));
    Screenshot tab = session->settled([&](const Screenshot& s) { return searchTabShown(s) && searchRowsInPlace(s); }, ok, 30);
    EXPECT_TRUE(ok) << session->output();
    save(tab, "maps-" + theme + "-search-tab");

    ASSERT_TRUE(session->click(kColumnWidth + 200, kNearbyRowY));
    // The map with its tiles, then the pins of the nearby tweets.
    Screenshot map = session->settled([&](const Screenshot& s) { return mapPinPixels(s, kNavBar) > 100 && tilePixels(s, dark) > 5000; }, ok, 40);
    EXPECT_TRUE(ok) << "pin pixels " << mapPinPixels(map, kNavBar) << ", tile pixels " << tilePixels(map, dark) << "\n" << session->output();
    save(map, "maps-" + theme + "-nearby");

    // "Options" opens an action sheet over the map: it shows over the native map (which steps aside),
    // and once it is put away the pins show again.
    ASSERT_TRUE(session->click(w - 46, 22));
    Screenshot sheet = changedFrom(map, 20000);
    save(sheet, "maps-" + theme + "-nearby-options");
    // Its "Cancel", 82 points below the window's middle.
    ASSERT_TRUE(session->click(w / 2, h / 2 + 82));
    map = session->settled([&](const Screenshot& s) { return mapPinPixels(s, kNavBar) > 100 && sectionChange(s, sheet) > 20000; }, ok, 30);
    EXPECT_TRUE(ok) << "pin pixels " << mapPinPixels(map, kNavBar) << "\n" << session->output();

    const int cx = kColumnWidth + (w - kColumnWidth) / 2, cy = h / 2;
    ASSERT_TRUE(session->wheel(cx, cy, -3));
    Screenshot closer = session->settled(
        [&](const Screenshot& s) { return sectionChange(s, map) > 5000 && tilePixels(s, dark) > 5000; }, ok, 30);
    EXPECT_TRUE(ok) << "tile pixels " << tilePixels(closer, dark) << "\n" << session->output();
    save(closer, "maps-" + theme + "-nearby-closer");

    // Back to the tab, then the suggested users.
    ASSERT_TRUE(session->click(kColumnWidth + 30, 22));
    Screenshot back = session->settled([&](const Screenshot& s) { return searchTabShown(s); }, ok, 30);
    EXPECT_TRUE(ok) << session->output();
    // The popular tweets near the position make the tab taller than the window: the wheel scrolls to them.
    ASSERT_TRUE(session->wheel(cx, cy, 8));
    Screenshot trending = changedFrom(back, 5000);
    save(trending, "maps-" + theme + "-search-tab-trending");
    ASSERT_TRUE(session->wheel(cx, cy, -20));
    back = session->settled([&](const Screenshot& s) { return searchTabShown(s) && searchRowsInPlace(s); }, ok, 30);
    ASSERT_TRUE(session->click(kColumnWidth + 200, kSearchWhoToFollowY));
    Screenshot categories = changedFrom(back, 2000);
    save(categories, "maps-" + theme + "-suggested-categories");
    ASSERT_TRUE(session->click(kColumnWidth + 200, kFirstRowY));
    Screenshot users = changedFrom(categories, 2000);
    save(users, "maps-" + theme + "-suggested-users");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, MapsWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace maps_window_test
