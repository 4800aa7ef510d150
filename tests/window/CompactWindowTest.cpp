// The window narrowed into the compact layout and widened again, in the real window against the
// sandbox: the compact tab bar shows the sections' unread counts, and back in the side-bar layout the
// rows are laid out for the full width again (photo tiles at full size, quick buttons inside their
// rows) and the side bar shows the counts it showed before; a tweet opened in the compact layout
// fits it and is still open once the window is wide again. Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace compact_window_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kCompactColumn = 90;  // the side-bar column
constexpr int kCompactEntry = 84;   // one entry of the column
constexpr int kCompactNavBar = 64;  // the section's navigation bar
constexpr int kCompactTabBar = 49;  // the compact layout's tab bar, at the window's foot

class CompactWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    bool geometry() { return session->windowGeometry(x, y, w, h); }

    // The side bar's textured column at the window's left edge, as in `reference` (the compact layout
    // shows the section there).
    bool sideBarShown(const Screenshot& s, const Screenshot& reference) const {
        return s.differingPixels(reference, x, y, 4, 560) < 20;
    }
    // Pixels of a count badge's red in a rectangle (window coordinates).
    int64_t badgeRed(const Screenshot& s, int left, int top, int width, int height) const {
        int64_t n = 0;
        for (int yy = y + top; yy < y + top + height; ++yy)
            for (int xx = x + left; xx < x + left + width; ++xx) {
                const uint32_t p = s.at(xx, yy);
                if (int(p >> 16 & 0xff) > 200 && int(p >> 8 & 0xff) < 80 && int(p & 0xff) < 80) ++n;
            }
        return n;
    }
    // The side-bar entries that show a count badge.
    std::vector<int> entriesWithBadges(const Screenshot& s) const {
        std::vector<int> out;
        for (int entry = 0; entry < 9; ++entry)
            if (badgeRed(s, 0, entry * kCompactEntry, kCompactColumn, kCompactEntry) > 40) out.push_back(entry);
        return out;
    }
    // The longest run of strongly coloured pixels along a line of the section area: a photo tile's
    // width, far wider than an avatar.
    int widestColouredRun(const Screenshot& s, int left) const {
        int widest = 0;
        for (int yy = y + kCompactNavBar; yy < y + h; yy += 2) {
            int run = 0;
            for (int xx = x + left; xx < x + w; ++xx) {
                const uint32_t p = s.at(xx, yy);
                const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
                run = std::max({r, g, b}) - std::min({r, g, b}) > 60 ? run + 1 : 0;
                widest = std::max(widest, run);
            }
        }
        return widest;
    }
    int64_t rowsChange(const Screenshot& a, const Screenshot& b) const {
        return a.differingPixels(b, x + kCompactColumn + 10, y + kCompactNavBar, w - kCompactColumn - 10,
                                 h - kCompactNavBar);
    }
    // For a failure's message: the vertical shift of `a`'s rows that best matches `b`'s (a scrolled
    // table shows as a shift with few pixels left over; a relaid row shows as none).
    std::string bestShift(const Screenshot& a, const Screenshot& b) const {
        int best = 0;
        int64_t fewest = -1;
        const int top = y + kCompactNavBar, bottom = y + h;
        for (int shift = -400; shift <= 400; ++shift) {
            int64_t n = 0;
            for (int yy = std::max(top, top + shift); yy < std::min(bottom, bottom + shift); yy += 3)
                for (int xx = x + kCompactColumn + 10; xx < x + w; xx += 3) n += a.at(xx, yy) != b.at(xx, yy - shift);
            if (fewest < 0 || n < fewest) fewest = n, best = shift;
        }
        return "best match shifted " + std::to_string(best) + " px with " + std::to_string(fewest * 9) + " pixels left";
    }
    // The icons of a tweet's action bar (the 44-point bar whose foot is at `bottom`, from `left` to the
    // window's right edge) as runs of columns that hold ink, one run a button.
    std::vector<std::pair<int, int>> actionBarButtons(const Screenshot& s, int left, int bottom) const {
        const uint32_t bar = s.at(x + left + 2, y + bottom - 4);
        auto ink = [&](int xx) {
            for (int yy = y + bottom - 40; yy < y + bottom - 4; ++yy) {
                const uint32_t p = s.at(x + xx, yy);
                for (int shift : {0, 8, 16})
                    if (std::abs(int(p >> shift & 0xff) - int(bar >> shift & 0xff)) > 60) return true;
            }
            return false;
        };
        std::vector<std::pair<int, int>> runs;
        for (int xx = left; xx < w; ++xx) {
            if (!ink(xx)) continue;
            // The dots of "more" are one button.
            if (!runs.empty() && xx - runs.back().second <= 8) {
                runs.back().second = xx;
            } else {
                runs.emplace_back(xx, xx);
            }
        }
        return runs;
    }
    static std::string describe(const std::vector<std::pair<int, int>>& runs) {
        std::string out;
        for (const auto& [from, to] : runs) out += " " + std::to_string(from) + "-" + std::to_string(to);
        return out.empty() ? " none" : out;
    }
    // The navigation bar's title ("Home", "Tweet") in the wide layout.
    int64_t titleChange(const Screenshot& a, const Screenshot& b) const {
        const int centre = kCompactColumn + (w - kCompactColumn) / 2;
        return a.differingPixels(b, x + centre - 100, y + 8, 200, 28);
    }
};

TEST_P(CompactWindowTest, CompactAndBackKeepsFullRowsAndBadges) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    bool ok = false;
    // Home with its rows, a photo tile among them, and the side bar's counts.
    Screenshot wide = session->settled(
        [&](const Screenshot& s) {
            return colours(s, kCompactNavBar) > 400 && widestColouredRun(s, kCompactColumn) > 500 &&
                   !entriesWithBadges(s).empty();
        },
        ok, 45);
    ASSERT_TRUE(ok) << "photo run " << widestColouredRun(wide, kCompactColumn) << ", badges "
                    << entriesWithBadges(wide).size();
    // The reference must be Home as it stays: on a busy machine the rows can pause for a moment while
    // a page is still on its way, so the rows have to hold still for a while longer.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        Screenshot later = session->screenshot();
        if (rowsChange(later, wide) == 0) break;
        wide = session->settled([&](const Screenshot& s) { return colours(s, kCompactNavBar) > 400; }, ok, 15);
    }
    save(wide, "compact-" + theme + "-1-wide");
    const std::vector<int> badges = entriesWithBadges(wide);
    const int photoWidth = widestColouredRun(wide, kCompactColumn);

    // Narrow: the compact tab bar replaces the side bar and shows the counts on its tabs.
    ASSERT_TRUE(session->resize(300, 600));
    ASSERT_TRUE(WindowSession::waitUntil([&] { return geometry() && w == 300; }, 10));
    Screenshot compact = session->settled(
        [&](const Screenshot& s) {
            return !sideBarShown(s, wide) && badgeRed(s, 0, h - kCompactTabBar, w, kCompactTabBar) > 40;
        },
        ok, 30);
    EXPECT_TRUE(ok) << "tab bar badge pixels " << badgeRed(compact, 0, h - kCompactTabBar, w, kCompactTabBar);
    save(compact, "compact-" + theme + "-2-compact");
    EXPECT_LT(widestColouredRun(compact, 0), 300) << "the rows fit the narrow window";

    // Wide again: the side bar with the same badges, and the rows as they were before.
    ASSERT_TRUE(session->resize(1024, 768));
    ASSERT_TRUE(WindowSession::waitUntil([&] { return geometry() && w == 1024; }, 10));
    Screenshot back = session->settled([&](const Screenshot& s) { return sideBarShown(s, wide) && rowsChange(s, wide) < 2000; },
                                       ok, 30);
    save(back, "compact-" + theme + "-3-wide-again");
    // Rows a line off, buttons moved or a photo at its narrow size change tens of thousands of pixels;
    // an age ("14m") ticking over changes a few hundred.
    EXPECT_TRUE(ok) << "the rows differ from before in " << rowsChange(back, wide) << " pixels; "
                    << bestShift(back, wide);
    EXPECT_GE(widestColouredRun(back, kCompactColumn), photoWidth * 9 / 10) << "the photo tile is at full size";
    const std::vector<int> after = entriesWithBadges(back);
    for (int entry : badges)
        EXPECT_NE(std::find(after.begin(), after.end(), entry), after.end()) << "entry " << entry << " lost its badge";
    EXPECT_TRUE(session->appRunning());
}

// A tweet opened in the compact layout: its action bar fits the narrow window whole, and the tweet is
// still open once the window is wide again. The tab bar's "More" list, open while the window widens,
// goes with the tab bar instead of staying over the side bar.
TEST_P(CompactWindowTest, ATweetOpenedInCompactStaysOpenAndTheMoreListGoesWhenWidened) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark, [](kit::UserDefaults& defaults) { defaults.setBool(false, "useStreaming"); }));
    bool ok = false;
    Screenshot wide = session->settled([&](const Screenshot& s) { return colours(s, kCompactNavBar) > 300; }, ok, 45);
    ASSERT_TRUE(ok) << "no Home rows";

    ASSERT_TRUE(session->resize(300, 600));
    ASSERT_TRUE(WindowSession::waitUntil([&] { return geometry() && w == 300; }, 10));
    Screenshot compact = session->settled([&](const Screenshot& s) { return !sideBarShown(s, wide); }, ok, 30);
    ASSERT_TRUE(ok) << "the side bar stayed";
    // The rows come to rest first, so that what changes next is the click's doing.
    for (int i = 0; i < 10; ++i) {
        Screenshot next = session->settled([](const Screenshot&) { return true; }, ok, 2);
        const bool same = next.differingPixels(compact, x, y, w, h) == 0;
        compact = next;
        if (same) break;
    }
    save(compact, "compact-" + theme + "-tweet-1-home");

    // The first row opens its tweet; the action bar above the tab bar shows all six buttons, the
    // last one clear of the window's right edge.
    ASSERT_TRUE(session->click(150, 70));
    auto wholeBar = [&](const Screenshot& s) {
        const auto buttons = actionBarButtons(s, 0, h - kCompactTabBar);
        return buttons.size() == 6 && buttons.back().second < w - 2;
    };
    Screenshot tweet = session->settled(
        [&](const Screenshot& s) { return s.differingPixels(compact, x, y, w, h) > 20000 && wholeBar(s); }, ok, 30);
    save(tweet, "compact-" + theme + "-tweet-2-tweet");
    EXPECT_TRUE(ok) << "action bar buttons " << describe(actionBarButtons(tweet, 0, h - kCompactTabBar)) << " in a window "
                    << w << " wide";

    // Sections beyond the first three are behind "More", at the tab bar's right end.
    ASSERT_TRUE(session->click(w - 30, h - kCompactTabBar / 2));
    Screenshot more = session->settled([&](const Screenshot& s) { return s.differingPixels(tweet, x, y, w, h) > 5000; }, ok, 30);
    save(more, "compact-" + theme + "-tweet-3-more");
    ASSERT_TRUE(ok) << "no list of the other sections";

    // Wide again: the side bar, with nothing over its entries (Search's is never badged), and Home
    // still showing the tweet, titled so and with its action bar.
    ASSERT_TRUE(session->resize(1024, 768));
    ASSERT_TRUE(WindowSession::waitUntil([&] { return geometry() && w == 1024; }, 10));
    auto entriesClear = [&](const Screenshot& s) { return s.differingPixels(wide, x, y + 3 * kCompactEntry, 80, 70) < 50; };
    auto tweetShown = [&](const Screenshot& s) {
        return titleChange(s, wide) > 100 && actionBarButtons(s, kCompactColumn, h).size() == 6;
    };
    Screenshot back = session->settled([&](const Screenshot& s) { return sideBarShown(s, wide) && entriesClear(s) && tweetShown(s); },
                                       ok, 30);
    save(back, "compact-" + theme + "-tweet-4-wide-again");
    EXPECT_TRUE(sideBarShown(back, wide)) << "no side bar";
    EXPECT_TRUE(entriesClear(back)) << "something stays over the side bar: "
                                    << back.differingPixels(wide, x, y + 3 * kCompactEntry, 80, 70) << " pixels differ";
    EXPECT_TRUE(tweetShown(back)) << "title changed by " << titleChange(back, wide) << ", action bar buttons "
                                  << describe(actionBarButtons(back, kCompactColumn, h));
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, CompactWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace compact_window_test
