// A user's media grid in the real window against the sandbox: with alice signed in, bob's grid
// opened from the search tab ("bob" typed, the People scope, its "Recent Photos & Videos" row) fills
// with a mosaic of the sandbox's pictures under its navigation bar. Light and dark screenshots are
// kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace media_grid_window_test {

using corvana::testing::Screenshot;

constexpr int kColumnWidth = corvana::testing::SandboxWindow::kSideBarWidth;
constexpr int kSideBarRow = 84;   // the side bar's rows; Search is the fourth
constexpr int kNavBar = 44;
constexpr int kSectionLeft = 84;  // where the section (and the grid pushed in it) starts
// The search tab under its bar: the field, the scope control (Tweets, People, Nearby across the
// section) and the completion rows.
constexpr int kFieldY = kNavBar + 24;
constexpr int kScopeTop = kNavBar + 48, kScopeHeight = 32;
constexpr int kFirstCompletionY = 164, kCompletionRow = 44;
constexpr uint32_t kSelectedSegment = 0x007aff;

class MediaGridWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // How many distinct colours a tile shows (sampled inside its edges): a blank tile, white or the
    // dark grid's background, shows one; a thumbnail with its shapes and label shows dozens.
    double filled(const Screenshot& s, int left, int top, int width, int height) const {
        std::vector<uint32_t> seen;
        for (int yy = top + 8; yy < top + height - 8; yy += 2)
            for (int xx = left + 8; xx < left + width - 8; xx += 2) seen.push_back(s.at(x + xx, y + yy));
        std::sort(seen.begin(), seen.end());
        return double(std::unique(seen.begin(), seen.end()) - seen.begin());
    }
    // The first row of the mosaic right below the navigation bar, across the section: one big tile
    // on the left, four small ones in pairs on the right.
    std::vector<double> firstRow(const Screenshot& s) const {
        const int width = w - kSectionLeft, column = width / 2, small = column / 2, top = kNavBar;
        const int right = kSectionLeft + column;
        return {filled(s, kSectionLeft, top, column, column),
                filled(s, right, top, small, small),
                filled(s, right + small, top, small, small),
                filled(s, right, top + small, small, small),
                filled(s, right + small, top + small, small, small)};
    }
    // Pixels of the scope control's selected segment inside [left, left + width) of the section.
    int64_t selectedIn(const Screenshot& s, int left, int width) const {
        int64_t n = 0;
        for (int yy = y + kScopeTop; yy < y + kScopeTop + kScopeHeight; ++yy)
            for (int xx = x + left; xx < x + left + width; ++xx) n += s.at(xx, yy) == kSelectedSegment;
        return n;
    }
    bool allShowPictures(const Screenshot& s) const {
        for (double share : firstRow(s))
            if (share < 20) return false;
        return true;
    }
};

// Signed in as alice, bob's grid reached from the search tab fills with the sandbox's pictures:
// every tile of the first row shows its thumbnail, not the blank tile.
TEST_P(MediaGridWindowTest, AUsersMediaFillTheGrid) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    bool ok = false;
    session->settled([](const Screenshot&) { return true; }, ok, 20);

    const int sectionWidth = w - kColumnWidth, third = sectionWidth / 3;
    ASSERT_TRUE(session->click(kColumnWidth / 2, 3 * kSideBarRow + kSideBarRow / 2));
    Screenshot tab = session->settled([&](const Screenshot& s) { return selectedIn(s, kColumnWidth, third) > 3000; }, ok, 45);
    ASSERT_TRUE(ok) << "the search tab did not show\n" << session->output();
    ASSERT_TRUE(session->click(kColumnWidth + 200, kFieldY));
    ASSERT_TRUE(session->type("bob"));
    Screenshot typed = session->settled(
        [&](const Screenshot& s) { return s.differingPixels(tab, x + kColumnWidth, y + kFirstCompletionY - 20, sectionWidth, 100) > 500; },
        ok, 45);
    ASSERT_TRUE(ok) << "no completion rows for the typed name\n" << session->output();
    // The People scope: its rows offer the user's profile, tweets, pictures and mentions.
    ASSERT_TRUE(session->click(kColumnWidth + third + third / 2, kScopeTop + kScopeHeight / 2));
    Screenshot people = session->settled(
        [&](const Screenshot& s) {
            return selectedIn(s, kColumnWidth + third, third) > 3000 &&
                   s.differingPixels(typed, x + kColumnWidth, y + kFirstCompletionY + 2 * kCompletionRow - 20, sectionWidth, 100) > 500;
        },
        ok, 45);
    save(people, "mediagrid-" + theme + "-people");
    ASSERT_TRUE(ok) << "the People rows did not show\n" << session->output();
    ASSERT_TRUE(session->click(kColumnWidth + 200, kFirstCompletionY + 3 * kCompletionRow));
    Screenshot grid = session->settled([&](const Screenshot& s) { return allShowPictures(s); }, ok, 40);
    save(grid, "mediagrid-" + theme);
    std::string counts;
    for (double n : firstRow(grid)) counts += std::to_string(int64_t(n)) + " ";
    EXPECT_TRUE(ok) << "colours of each tile: " << counts << "\n" << session->output();
}

INSTANTIATE_TEST_SUITE_P(Themes, MediaGridWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace media_grid_window_test
