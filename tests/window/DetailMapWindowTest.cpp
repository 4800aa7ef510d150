// The tweet detail of a tweet with a position, in the real window against the sandbox: from the
// search tab's Nearby map, "List of Nearby Tweets" lists the tweets around a scripted position; a
// click on the first opens its detail, whose map block shows the sandbox's tiles with a purple pin
// below the page, and whose bar shows its six icons; a click on the map opens the place's screen.
// Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/window/SandboxWindow.h"

namespace detail_map_window_test {

using corvana::testing::Screenshot;

constexpr int kColumnWidth = corvana::testing::SandboxWindow::kSideBarWidth;
constexpr int kRowHeight = 84;    // the side bar's rows; Search is the fourth
constexpr int kNavBar = 44;
constexpr int kNearbyRowY = corvana::testing::SandboxWindow::kSearchNearbyRowY;
constexpr int kFirstRowY = kNavBar + 60;

class DetailMapWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    void startSignedIn(bool dark) {
        ::setenv("CORVANA_LOCATION_SCRIPTED", "51.5,-0.12", 1);
        SandboxWindow::startSignedIn(dark);
    }
    int64_t sectionChange(const Screenshot& a, const Screenshot& b) const {
        return a.differingPixels(b, x + kColumnWidth + 10, y + kNavBar, w - kColumnWidth - 10, h - kNavBar);
    }
    // Pixels with the colour of the detail's pin head (purple).
    int64_t purplePixels(const Screenshot& shot) const {
        int64_t n = 0;
        for (int yy = y + kNavBar; yy < y + h; ++yy)
            for (int xx = x + kColumnWidth; xx < x + w; ++xx) n += (shot.at(xx, yy) & 0xffffff) == 0x9646c8;
        return n;
    }
};

TEST_P(DetailMapWindowTest, ANearbyTweetsDetailShowsItsPlaceOnAMap) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    bool ok = false;
    session->settled([](const Screenshot&) { return true; }, ok, 20);
    ASSERT_TRUE(session->click(kColumnWidth / 2, 3 * kRowHeight + kRowHeight / 2));
    Screenshot tab = session->settled([&](const Screenshot& s) { return searchTabShown(s) && searchRowsInPlace(s); }, ok, 30);
    ASSERT_TRUE(ok) << session->output();
    ASSERT_TRUE(session->click(kColumnWidth + 200, kNearbyRowY));
    // The map is in place once its pins show (red, green and purple heads).
    Screenshot map = session->settled(
        [&](const Screenshot& s) { return sectionChange(s, tab) > 20000 && mapPinPixels(s, kNavBar) > 100; }, ok, 40);
    ASSERT_TRUE(ok) << session->output();
    // Options, then the sheet's first entry above its Cancel.
    ASSERT_TRUE(session->click(w - 46, 22));
    Screenshot sheet = session->settled([&](const Screenshot& s) { return sectionChange(s, map) > 20000; }, ok, 30);
    save(sheet, "detail-map-" + theme + "-sheet");
    ASSERT_TRUE(session->click(w / 2, h / 2 + 82 - 57));
    Screenshot list = session->settled([&](const Screenshot& s) { return sectionChange(s, sheet) > 20000 && colours(s, kNavBar, h) > 300; },
                                       ok, 40);
    save(list, "detail-map-" + theme + "-list");
    ASSERT_TRUE(ok) << session->output();

    ASSERT_TRUE(session->click(kColumnWidth + 250, kFirstRowY));
    Screenshot detail = session->settled([&](const Screenshot& s) { return sectionChange(s, list) > 20000; }, ok, 30);
    // Let the page load and lay out its blocks, then keep the detail's top with its bar of icons.
    for (int i = 0; i < 10; ++i) {
        Screenshot next = session->settled([](const Screenshot&) { return true; }, ok, 2);
        const bool same = sectionChange(next, detail) == 0;
        detail = next;
        if (same) break;
    }
    save(detail, "detail-map-" + theme + "-top");
    // The wheel below the page, over the map block, scrolls the detail: the still map does not take
    // it. The pin shows once the map is in place.
    const int cx = kColumnWidth + (w - kColumnWidth) / 2;
    ASSERT_TRUE(session->wheel(cx, h - 100, 5));
    Screenshot shown = session->settled([&](const Screenshot& s) { return purplePixels(s) > 40; }, ok, 60);
    save(shown, "detail-map-" + theme);
    EXPECT_TRUE(ok) << "pin pixels " << purplePixels(shown) << "\n" << session->output();

    // A click on the map, beside the pin, goes through the still native map to the block's touch
    // area: the place's location screen replaces the detail.
    int pinY = 0;
    for (int yy = y + kNavBar; yy < y + h && !pinY; ++yy)
        for (int xx = x + kColumnWidth; xx < x + w && !pinY; ++xx)
            if ((shown.at(xx, yy) & 0xffffff) == 0x9646c8) pinY = yy - y;
    ASSERT_GT(pinY, 0);
    ASSERT_TRUE(session->click(cx + 150, pinY + 20));
    Screenshot location = session->settled([&](const Screenshot& s) { return sectionChange(s, shown) > 20000; }, ok, 30);
    save(location, "detail-map-" + theme + "-location");
    EXPECT_TRUE(ok) << session->output();
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, DetailMapWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace detail_map_window_test
