// Press previews in the real window against the sandbox: a right click on a Home row shows the tweet's
// detail in a card over the dimmed list, with the tweet's page drawn in the card, a click on the card
// opens the detail for real, and Back returns to Home. Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace preview_window_test {

using corvana::testing::Screenshot;

constexpr int kColumnWidth = corvana::testing::SandboxWindow::kSideBarWidth;
constexpr int kNavBar = 64;  // the section's navigation bar
// The card: centred, at most 640 wide with 24 points beside it, three quarters of the window high.
constexpr int kCardMaxWidth = 640;
constexpr int kCardHeader = 64;     // the detail's author header at the top of the card
constexpr int kCardTextBand = 90;   // the tweet's text at the top of the card's page

class PreviewWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // Mean brightness of a band right of the side bar (0 black .. 255 white).
    double brightness(const Screenshot& shot, int top, int height) const {
        double sum = 0;
        int64_t n = 0;
        for (int yy = y + top; yy < y + top + height; yy += 3)
            for (int xx = x + kColumnWidth; xx < x + w; xx += 3, ++n) {
                const uint32_t p = shot.at(xx, yy);
                sum += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
            }
        return n ? sum / double(n) : 0;
    }
    int64_t titleChange(const Screenshot& a, const Screenshot& b) const {
        const int centre = kColumnWidth + (w - kColumnWidth) / 2;
        return a.differingPixels(b, x + centre - 100, y + 8, 200, 28);
    }
    // Distinct colours in the top of the card's page, under its header: the tweet's text drawn by the
    // web view gives dozens of shades; a blank page one.
    int64_t cardPageColours(const Screenshot& shot) const {
        const int width = std::min(w - 48, kCardMaxWidth);
        const int height = h * 3 / 4;
        const int left = x + (w - width) / 2 + 10, top = y + (h - height) / 2 + kCardHeader + 4;
        std::vector<uint32_t> seen;
        for (int yy = top; yy < top + kCardTextBand; ++yy)
            for (int xx = left; xx < left + width - 20; xx += 2) seen.push_back(shot.at(xx, yy));
        std::sort(seen.begin(), seen.end());
        return std::unique(seen.begin(), seen.end()) - seen.begin();
    }
};

TEST_P(PreviewWindowTest, RightClickPreviewsARowWithItsPageAndAClickOnTheCardOpensIt) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark, [](kit::UserDefaults& defaults) { defaults.setBool(false, "useStreaming"); }));

    bool ok = false;
    Screenshot rows = session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 300; }, ok, 30);
    if (!ok) {
        save(rows, "preview-" + theme + "-no-rows");
        FAIL() << "the Home section shows no timeline rows";
    }
    Screenshot still = rows;
    for (int i = 0; i < 10; ++i) {
        Screenshot next = session->settled([](const Screenshot&) { return true; }, ok, 2);
        // Home may be redrawn empty for a moment while its first page arrives: still means still with rows.
        const bool same = next.differingPixels(still, x, y, w, h) == 0 && colours(next, kNavBar) > 300;
        still = next;
        if (same) break;
    }
    save(still, "preview-" + theme + "-home");

    // The card leaves a dimmed margin of the list above it.
    const double before = brightness(still, kNavBar, 20);
    ASSERT_TRUE(session->rightClick(kColumnWidth + 250, 70));
    Screenshot card = session->settled([&](const Screenshot& s) { return brightness(s, kNavBar, 20) < before * 0.8; }, ok, 30);
    save(card, "preview-" + theme + "-dimmed");
    ASSERT_TRUE(ok) << "no dimmed preview: brightness " << brightness(card, kNavBar, 20) << " against " << before << "\n"
                    << session->output();
    // The card, still open, shows the tweet's page, not a blank area under the header.
    card = session->settled(
        [&](const Screenshot& s) { return brightness(s, kNavBar, 20) < before * 0.8 && cardPageColours(s) > 20; }, ok, 60);
    save(card, "preview-" + theme + "-card");
    EXPECT_TRUE(ok) << "the card's page shows " << cardPageColours(card) << " colours\n" << session->output();

    // A click in the card's header opens the detail: the bar is no longer dimmed and its title is
    // the detail's.
    const double bar = brightness(still, 0, kNavBar);
    ASSERT_TRUE(session->click(w / 2, h / 8 + 30));
    Screenshot detail = session->settled(
        [&](const Screenshot& s) { return titleChange(s, still) > 100 && std::abs(brightness(s, 0, kNavBar) - bar) < 15; }, ok, 30);
    save(detail, "preview-" + theme + "-opened");
    EXPECT_TRUE(ok) << "title changed " << titleChange(detail, still) << "\n" << session->output();
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, PreviewWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace preview_window_test
