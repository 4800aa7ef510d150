// The full-screen image viewer in the real window, opened from a Home row: a click on the row's photo
// shows it over the whole window, a double click zooms it, another zooms back, and a click closes it.
// Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace viewer_window_test {

using corvana::testing::Screenshot;

class ViewerWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // Signed in, on Home, with the rows still. Home's third row is the sandbox's first seeded tweet
    // with a photo (seed 1).
    void startOnHome(bool dark) {
        ASSERT_NO_FATAL_FAILURE(startSignedIn(dark, [](kit::UserDefaults& defaults) {
            defaults.setInteger(0, "browserMode");
            defaults.setBool(false, "useStreaming");
        }));
        bool ok = false;
        home = session->settled([&](const Screenshot& s) { return colours(s, kNavBar, h) > 300; }, ok, 30);
        ASSERT_TRUE(ok) << "no Home rows\n" << session->output();
        // Pictures and avatars arrive late: what changes next is the click's doing.
        for (int i = 0; i < 10; ++i) {
            Screenshot next = session->settled([](const Screenshot&) { return true; }, ok, 2);
            const bool same = areaChange(next, home, 0, h) == 0;
            home = next;
            if (same) break;
        }
    }
    static constexpr int kNavBar = 44;
    static constexpr int kPhotoY = 400;        // the third row's photo tile
    Screenshot home;
    // Pure white pixels in a centred box: the photo's white label (the screen behind is dimmed).
    int64_t whiteInMiddle(const Screenshot& shot) const {
        int64_t n = 0;
        for (int yy = y + h / 3; yy < y + 2 * h / 3; ++yy)
            for (int xx = x + w / 4; xx < x + 3 * w / 4; ++xx) n += shot.at(xx, yy) == 0xFFFFFF;
        return n;
    }
    // How many window pixels have exactly this colour.
    int64_t count(const Screenshot& shot, uint32_t colour) const {
        int64_t n = 0;
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx) n += shot.at(xx, yy) == colour;
        return n;
    }
    // Double clicks the middle until the picture shows what the click should bring. The viewer takes no
    // touches until its opening animation has ended, and on a loaded machine the picture can hold still
    // (the app busy decoding the sharp photo) before that: a double click then changes nothing, and the
    // next one is the user's second try. A click that was taken changes the picture, so a retry never
    // undoes it: the wait for each try is long enough for a slow zoom to show.
    Screenshot doubleClickUntil(const std::function<bool(const Screenshot&)>& done, bool& ok) {
        Screenshot shot;
        ok = false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!session->doubleClick(w / 2, h / 2)) return shot;
            shot = session->settled(done, ok, 10);
            if (ok) break;
        }
        return shot;
    }
    // The commonest colour of the middle box: the photo's ground while the viewer is up.
    uint32_t commonest(const Screenshot& shot) const {
        std::map<uint32_t, int64_t> seen;
        for (int yy = y + h / 3; yy < y + 2 * h / 3; yy += 2)
            for (int xx = x + w / 4; xx < x + 3 * w / 4; xx += 2) ++seen[shot.at(xx, yy)];
        return std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    }
};

TEST_P(ViewerWindowTest, PhotoGrowsZoomsAndCloses) {
    const std::string theme = GetParam() ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startOnHome(GetParam()));
    ASSERT_TRUE(session->click(w / 2, kPhotoY));
    bool ok = false;
    // The viewer: the photo, with its white label, fills the middle of the window. A middle mostly
    // white is the light screen behind before the viewer has come up over it.
    Screenshot shown = session->settled(
        [&](const Screenshot& s) {
            // Over the whole window, the side bar included: Home's own row shows the same label.
            return s.differingPixels(home, x, y, kSideBarWidth, h) > 20000 && whiteInMiddle(s) > 500 &&
                   whiteInMiddle(s) < (w / 2) * (h / 3) / 8;
        },
        ok, 30);
    ASSERT_TRUE(ok) << "white " << whiteInMiddle(shown) << "\n" << session->output();
    save(shown, "viewer-" + theme + "-photo");
    const uint32_t ground = commonest(shown);
    const int64_t groundBefore = count(shown, ground);

    // A double click zooms into the middle: the label grows, so white spreads.
    Screenshot zoomed = doubleClickUntil([&](const Screenshot& s) { return whiteInMiddle(s) > 2 * whiteInMiddle(shown); }, ok);
    EXPECT_TRUE(ok) << "white " << whiteInMiddle(zoomed) << " against " << whiteInMiddle(shown);
    save(zoomed, "viewer-" + theme + "-zoomed");

    // Double click back to the whole photo, then one click closes it and the screen behind returns.
    // (Measured against the zoomed shot: the first shot may have been the blurred screen-sized picture,
    // whose label has fewer pure white pixels than the sharp one that replaces it.)
    Screenshot back = doubleClickUntil([&](const Screenshot& s) { return whiteInMiddle(s) < whiteInMiddle(zoomed) / 2; }, ok);
    EXPECT_TRUE(ok) << "white " << whiteInMiddle(back);
    ASSERT_TRUE(session->click(w / 2, h / 2));
    // Home is back, with the photo's ground only in its row's tile.
    Screenshot closed = session->settled(
        [&](const Screenshot& s) { return count(s, ground) < groundBefore / 4 && colours(s, kNavBar, h) > 300; }, ok);
    EXPECT_TRUE(ok) << "photo ground pixels " << count(closed, ground) << " of " << groundBefore;
    save(closed, "viewer-" + theme + "-closed");
}

// A long press on the photo offers it to share: the share sheet opens over the viewer at the press.
TEST_P(ViewerWindowTest, ALongPressOffersThePhotoToShare) {
    const std::string theme = GetParam() ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startOnHome(GetParam()));
    ASSERT_TRUE(session->click(w / 2, kPhotoY));
    bool ok = false;
    Screenshot shown = session->settled(
        [&](const Screenshot& s) {
            return s.differingPixels(home, x, y, kSideBarWidth, h) > 20000 && whiteInMiddle(s) > 500 &&
                   whiteInMiddle(s) < (w / 2) * (h / 3) / 8;
        },
        ok, 30);
    ASSERT_TRUE(ok) << "white " << whiteInMiddle(shown) << "\n" << session->output();
    ASSERT_TRUE(session->hold(w / 2, h / 2, 1.2));
    // The sheet's entries are drawn around the press; the photo elsewhere stays as it was.
    Screenshot sheet = session->settled(
        [&](const Screenshot& s) { return s.differingPixels(shown, x + w / 2 - 200, y + h / 2 - 200, 400, 400) > 5000; }, ok, 10);
    save(sheet, "viewer-" + theme + "-share");
    EXPECT_TRUE(ok) << "no share sheet at the press\n" << session->output();
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, ViewerWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace viewer_window_test
