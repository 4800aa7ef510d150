// The tweet detail in the real window against the sandbox: from Home a click on the first row opens
// the tweet's detail (its title, the author's header, the page with the tweet's text that the web
// view draws, and the bar of actions), and the bar's back button returns to Home; opened again, the
// page shows in the web view the first detail handed back. Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace detail_window_test {

using corvana::testing::Screenshot;

constexpr int kColumnWidth = corvana::testing::SandboxWindow::kSideBarWidth;
constexpr int kNavBar = 64;       // the section's navigation bar
constexpr int kHeader = 64;       // the detail's author header
constexpr int kPageTop = 112;     // the page starts under the header's rule
constexpr int kPageTextBand = 90; // the tweet's text at the top of the page

class DetailWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // Pixels of a rectangle that differ between two shots by more than a glyph edge's shading does
    // when the same text is drawn again (a channel off by more than 40).
    static int64_t clearlyDiffering(const Screenshot& a, const Screenshot& b, int left, int top, int width, int height) {
        int64_t n = 0;
        auto channel = [](uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
        for (int yy = top; yy < top + height; ++yy)
            for (int xx = left; xx < left + width; ++xx) {
                const uint32_t p = a.at(xx, yy), q = b.at(xx, yy);
                for (int shift : {0, 8, 16}) {
                    if (std::abs(channel(p, shift) - channel(q, shift)) > 40) {
                        ++n;
                        break;
                    }
                }
            }
        return n;
    }
    // The navigation bar's title ("Home", "Tweet").
    int64_t titleChange(const Screenshot& a, const Screenshot& b) const {
        const int centre = kColumnWidth + (w - kColumnWidth) / 2;
        return a.differingPixels(b, x + centre - 100, y + 8, 200, 28);
    }
};

TEST_P(DetailWindowTest, OpenATweetFromHomeAndGoBack) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark, [](kit::UserDefaults& defaults) { defaults.setBool(false, "useStreaming"); }));
    bool ok = false;
    Screenshot rows = session->settled([&](const Screenshot& s) { return colours(s, kNavBar, h) > 300; }, ok, 30);
    if (!ok) {
        save(rows, "detail-" + theme + "-no-rows");
        FAIL() << "the Home section shows no timeline rows";
    }
    save(rows, "detail-" + theme + "-home");

    // Wait for the rows to stop changing (pictures and avatars arrive late), so that what changes
    // next is the click's doing.
    Screenshot still = rows;
    for (int i = 0; i < 10; ++i) {
        Screenshot next = session->settled([](const Screenshot&) { return true; }, ok, 2);
        const bool same = areaChange(next, still, 0, h) == 0;
        still = next;
        if (same) break;
    }
    // The first row's plain text holds no link: the click opens the tweet.
    ASSERT_TRUE(session->click(kColumnWidth + 250, 70));
    Screenshot detail = session->settled(
        [&](const Screenshot& s) { return titleChange(s, still) > 100 && colours(s, kNavBar - 20, kNavBar + kHeader - 20) > 20; },
        ok, 30);
    save(detail, "detail-" + theme + "-tweet");
    // The bar's title became the detail's, and the header under it shows the author (avatar, name
    // and screen name in their colours) where Home had its first row.
    EXPECT_TRUE(ok) << "title changed " << titleChange(detail, still) << ", header colours "
                    << colours(detail, kNavBar - 20, kNavBar + kHeader - 20) << "\n"
                    << session->output();
    EXPECT_GT(areaChange(detail, still, kNavBar + kHeader, h - kNavBar - kHeader), 20000);

    // The page under the header: the tweet's text drawn by the web view (anti-aliased glyphs give
    // dozens of shades; an empty page one).
    auto pageText = [&](const Screenshot& s) { return colours(s, kPageTop, kPageTop + kPageTextBand); };
    Screenshot page = session->settled([&](const Screenshot& s) { return pageText(s) > 20; }, ok, 60);
    save(page, "detail-" + theme + "-page");
    EXPECT_TRUE(ok) << "page colours " << pageText(page) << "\n" << session->output();

    // Back: Home's title and rows again.
    ASSERT_TRUE(session->click(kColumnWidth + 30, 22));
    Screenshot back = session->settled(
        [&](const Screenshot& s) { return titleChange(s, still) < 20 && colours(s, kNavBar, h) > 300; }, ok, 30);
    EXPECT_TRUE(ok) << "title still differs by " << titleChange(back, still);
    save(back, "detail-" + theme + "-back");

    // Opened again, the tweet's page is written into the web view the first detail handed back, and
    // shows there as it did the first time (glyph edges may be shaded a little differently).
    ASSERT_TRUE(session->click(kColumnWidth + 250, 70));
    auto fromFirst = [&](const Screenshot& s) {
        return clearlyDiffering(s, page, x + kColumnWidth, y + kPageTop, w - kColumnWidth, kPageTextBand);
    };
    Screenshot again = session->settled(
        [&](const Screenshot& s) { return titleChange(s, still) > 100 && pageText(s) > 20 && fromFirst(s) < 2500; }, ok,
        60);
    save(again, "detail-" + theme + "-page-again");
    EXPECT_TRUE(ok) << "page colours " << pageText(again) << ", differing from the first page " << fromFirst(again);
    EXPECT_GT(areaChange(again, back, kNavBar + kHeader, h - kNavBar - kHeader), 20000);
    EXPECT_TRUE(session->appRunning());
}

// A tweet that is one word far wider than the page: its detail breaks the word into lines across the
// page's width, as its row in Home does, rather than one line running off the page's right edge.
TEST_P(DetailWindowTest, AWordWiderThanThePageWrapsIntoLinesAcrossIt) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    httplib::Client control(sandbox->base());
    auto posted = control.Post("/sandbox/tweet", httplib::Params{{"as", "bob"}, {"status", std::string(270, 'W')}});
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200) << posted->body;
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark, [](kit::UserDefaults& defaults) { defaults.setBool(false, "useStreaming"); }));
    bool ok = false;
    Screenshot rows = session->settled([&](const Screenshot& s) { return colours(s, kNavBar, h) > 300; }, ok, 30);
    ASSERT_TRUE(ok) << "the Home section shows no timeline rows";
    save(rows, "detail-" + theme + "-long-word-home");
    Screenshot still = rows;
    for (int i = 0; i < 10; ++i) {
        Screenshot next = session->settled([](const Screenshot&) { return true; }, ok, 2);
        const bool same = areaChange(next, still, 0, h) == 0;
        still = next;
        if (same) break;
    }
    ASSERT_TRUE(session->click(kColumnWidth + 250, 70));

    // Lines of the page that are ink from edge to edge: a band of rows holding ink, in which most
    // columns of the page hold some. The word's lines are such bands; the footer and counters are not.
    const int left = x + kColumnWidth, width = w - kColumnWidth, top = y + kPageTop, height = 400;
    auto fullLines = [&](const Screenshot& s) {
        std::map<uint32_t, int64_t> counts;
        for (int yy = top; yy < top + height; yy += 3)
            for (int xx = left; xx < left + width; xx += 3) ++counts[s.at(xx, yy) & 0xffffff];
        const uint32_t ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                    return a.second < b.second;
                                })->first;
        auto ink = [&](uint32_t c) {
            for (int shift : {0, 8, 16})
                if (std::abs(int((c >> shift) & 0xff) - int((ground >> shift) & 0xff)) > 60) return true;
            return false;
        };
        int lines = 0;
        std::vector<bool> columns(static_cast<size_t>(width));
        bool inBand = false;
        auto endBand = [&] {
            const auto covered = std::count(columns.begin(), columns.end(), true);
            lines += covered * 10 > width * 6;
            std::fill(columns.begin(), columns.end(), false);
        };
        for (int yy = top; yy < top + height; ++yy) {
            bool any = false;
            for (int xx = 0; xx < width; ++xx)
                if (ink(s.at(left + xx, yy))) columns[static_cast<size_t>(xx)] = true, any = true;
            if (!any && inBand) endBand();
            inBand = any;
        }
        if (inBand) endBand();
        return lines;
    };
    Screenshot page = session->settled([&](const Screenshot& s) { return fullLines(s) >= 3; }, ok, 60);
    save(page, "detail-" + theme + "-long-word");
    EXPECT_TRUE(ok) << "lines across the page: " << fullLines(page) << "\n" << session->output();
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, DetailWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace detail_window_test
