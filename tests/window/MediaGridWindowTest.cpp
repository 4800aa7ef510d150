// A user's media grid in the real window against the sandbox: with alice signed in, bob's grid
// opened through the app's own URL fills with a mosaic of the sandbox's pictures under its
// navigation bar. Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccountsTable.h"
#include "tests/window/SandboxWindow.h"

namespace {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kBars = 80;  // the navigation bar and the grid's top inset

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
    // The first row of the mosaic right below the navigation bar: one big tile on the left, four
    // small ones in pairs on the right.
    std::vector<double> firstRow(const Screenshot& s) const {
        const int column = (w - 1) / 2, small = (column - 1) / 2, top = 44;
        return {filled(s, 0, top, column, column),
                filled(s, column + 1, top, small, small),
                filled(s, column + 2 + small, top, small, small),
                filled(s, column + 1, top + small + 1, small, small),
                filled(s, column + 2 + small, top + small + 1, small, small)};
    }
    bool allShowPictures(const Screenshot& s) const {
        for (double share : firstRow(s))
            if (share < 20) return false;
        return true;
    }
};

// Signed in as alice, bob's grid opened through the app's own URL fills with the sandbox's
// pictures: every tile of the first row shows its thumbnail, not the blank tile.
TEST_P(MediaGridWindowTest, AUsersMediaFillTheGrid) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    // Signed in, the app opened by its own URL opens the grid for the account.
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(startApp(dark, {}, {"corvana:///media?bob"}));
    Screenshot grid = session->settled([&](const Screenshot& s) { return allShowPictures(s); }, ok, 40);
    save(grid, "mediagrid-" + theme);
    std::string counts;
    for (double n : firstRow(grid)) counts += std::to_string(int64_t(n)) + " ";
    EXPECT_TRUE(ok) << "colours of each tile: " << counts << "\n" << session->output();
}

INSTANTIATE_TEST_SUITE_P(Themes, MediaGridWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
