// The full-screen image viewer and the in-app browser in the real window, opened through the app's
// own URL scheme: a sandbox photo grows over the screen on a black backdrop, a double click zooms it,
// a click closes it; a web link opens in the in-app browser with its tool bar. Light and dark
// screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace {

using corvana::testing::Screenshot;

class ViewerWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // The app opened on the sandbox with `path` of its own URL scheme pointing at the sandbox's `target`.
    void start(bool dark, const std::string& path, const std::string& target) {
        ASSERT_NO_FATAL_FAILURE(startSandbox());
        const std::string url = "corvana:///" + path + "?" + kit::url::escapeComponent(sandbox->base() + target);
        ASSERT_NO_FATAL_FAILURE(
            startApp(dark, [](kit::UserDefaults& defaults) { defaults.setInteger(0, "browserMode"); }, {url}));
    }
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
    start(GetParam(), "photo", "/media/photo/7_1");
    bool ok = false;
    // The viewer: the photo, with its white label, fills the middle of the window. A middle mostly
    // white is the light screen behind before the viewer has come up over it.
    Screenshot shown = session->settled(
        [&](const Screenshot& s) { return whiteInMiddle(s) > 500 && whiteInMiddle(s) < (w / 2) * (h / 3) / 8; }, ok, 30);
    ASSERT_TRUE(ok) << "white " << whiteInMiddle(shown) << "\n" << session->output();
    save(shown, "viewer-" + theme + "-photo");
    const uint32_t ground = commonest(shown);
    const int64_t groundBefore = count(shown, ground);

    // A double click zooms into the middle: the label grows, so white spreads.
    ASSERT_TRUE(session->doubleClick(w / 2, h / 2));
    Screenshot zoomed = session->settled([&](const Screenshot& s) { return whiteInMiddle(s) > 3 * whiteInMiddle(shown); }, ok);
    EXPECT_TRUE(ok) << "white " << whiteInMiddle(zoomed) << " against " << whiteInMiddle(shown);
    save(zoomed, "viewer-" + theme + "-zoomed");

    // Double click back to the whole photo, then one click closes it and the screen behind returns.
    ASSERT_TRUE(session->doubleClick(w / 2, h / 2));
    // (Measured against the zoomed shot: the first shot may have been the blurred screen-sized picture,
    // whose label has fewer pure white pixels than the sharp one that replaces it.)
    Screenshot back = session->settled([&](const Screenshot& s) { return whiteInMiddle(s) < whiteInMiddle(zoomed) / 2; }, ok);
    EXPECT_TRUE(ok) << "white " << whiteInMiddle(back);
    ASSERT_TRUE(session->click(w / 2, h / 2));
    Screenshot closed = session->settled([&](const Screenshot& s) { return count(s, ground) < groundBefore / 20; }, ok);
    EXPECT_TRUE(ok) << "photo ground pixels " << count(closed, ground) << " of " << groundBefore;
    save(closed, "viewer-" + theme + "-closed");
}

TEST_P(ViewerWindowTest, LinkOpensInTheInAppBrowser) {
    const std::string theme = GetParam() ? "dark" : "light";
    start(GetParam(), "open", "/oauth/authorize");
    // The sandbox's page for an unknown sign-in: a white page with a black heading, between the
    // navigation bar and the tool bar.
    auto pageShown = [&](const Screenshot& s) {
        int64_t white = 0, ink = 0, all = 0;
        for (int yy = y + 60; yy < y + h - 60; yy += 2)
            for (int xx = x; xx < x + w; xx += 2) {
                const uint32_t p = s.at(xx, yy);
                white += p == 0xFFFFFF;
                ink += ((p >> 16) & 0xff) < 0x40 && ((p >> 8) & 0xff) < 0x40 && (p & 0xff) < 0x40;
                ++all;
            }
        return white > all / 2 && ink > 100;
    };
    bool ok = false;
    Screenshot page = session->settled(pageShown, ok, 30);
    EXPECT_TRUE(ok) << session->output();
    save(page, "browser-" + theme + "-page");
}

INSTANTIATE_TEST_SUITE_P(Themes, ViewerWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
