// Retweets, likes and details in the real window against the sandbox. A fresh tweet heads Home: its
// row's Retweet button retweets it (the count shows on the row, and the user's own retweet streams in
// as a row of the same tweet on top), its Like button likes it (the heart turns the like colour and
// the count shows on both rows); its detail shows the liked heart and the counts. Then a second
// tweet's detail shows its own text and no counts: nothing of the first page shows through while it
// loads. Light and dark screenshots are kept.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace row_actions_detail_window_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kTableLeft = 84;  // the section's left edge: rows are laid out from here
// A row's quick buttons (row coordinates): reply, retweet and like glyphs, 20 points square, and the
// counts drawn right of the retweet and like buttons.
constexpr int kReplyX = 60, kRetweetX = 128, kLikeX = 196;
constexpr int kRetweetCountX = 153, kLikeCountX = 219, kCountWidth = 30;
constexpr uint32_t kLikedPink = 0xe0245e;  // a liked row's heart
constexpr uint32_t kDetailBlue = 0x4eabf3;  // the detail bar's liked heart
constexpr int kNavBar = 64;
constexpr int kPageTop = 112;  // the detail page under the author's header
constexpr int kBar = 44;       // the detail's bar of actions at the foot

// Channels of two colours more than `by` apart somewhere.
bool rowActionsFar(uint32_t a, uint32_t b, int by) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > by) return true;
    return false;
}

// What a Home row's quick buttons show, found in a screenshot.
struct ButtonRow {
    int y = 0;  // the buttons' middle, window coordinates
    bool retweetCount = false, likeCount = false, pink = false;
};

std::string describe(const std::vector<ButtonRow>& rows) {
    std::string out;
    for (const auto& r : rows) {
        out += "row at " + std::to_string(r.y) + (r.retweetCount ? " retweets" : "") + (r.likeCount ? " likes" : "") +
               (r.pink ? " pink" : "") + "\n";
    }
    return out;
}

class RowActionsDetailWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // The colour most of a band of the list shows: the rows' ground.
    uint32_t ground(const Screenshot& s) const {
        std::map<uint32_t, int> seen;
        for (int yy = y + kNavBar; yy < y + h; yy += 3)
            for (int xx = x + kTableLeft + 150; xx < x + kTableLeft + 260; xx += 3) ++seen[s.at(xx, yy)];
        return std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    }
    // Pixels unlike the ground in a rectangle (window coordinates).
    int ink(const Screenshot& s, uint32_t bg, int left, int top, int width, int height) const {
        int n = 0;
        for (int yy = std::max(top, 0); yy < top + height && yy < h; ++yy)
            for (int xx = left; xx < left + width && xx < w; ++xx) n += rowActionsFar(s.at(x + xx, y + yy), bg, 60);
        return n;
    }
    int near(const Screenshot& s, uint32_t colour, int left, int top, int width, int height) const {
        int n = 0;
        for (int yy = std::max(top, 0); yy < top + height && yy < h; ++yy)
            for (int xx = left; xx < left + width && xx < w; ++xx) n += !rowActionsFar(s.at(x + xx, y + yy), colour, 16);
        return n;
    }
    // The rows' quick buttons, top to bottom: bands where the reply and like glyphs have ink and the
    // room between the reply and retweet buttons has none (a line of text or a photo fills it).
    std::vector<ButtonRow> buttonRows(const Screenshot& s) const {
        const uint32_t bg = ground(s);
        std::vector<ButtonRow> rows;
        // A glyph's band may have a row or two without ink in the sampled columns.
        int start = -1, lastInk = -1;
        auto close = [&] {
            if (start >= 0 && lastInk - start >= 6) {
                ButtonRow r;
                r.y = (start + lastInk) / 2;
                r.retweetCount = ink(s, bg, kTableLeft + kRetweetCountX, r.y - 8, kCountWidth, 16) > 4;
                r.likeCount = ink(s, bg, kTableLeft + kLikeCountX, r.y - 8, kCountWidth, 16) > 4;
                r.pink = near(s, kLikedPink, kTableLeft + kLikeX, r.y - 10, 20, 20) > 8;
                rows.push_back(r);
            }
            start = lastInk = -1;
        };
        for (int yy = kNavBar - 20; yy < h; ++yy) {
            const bool glyph = ink(s, bg, kTableLeft + kReplyX + 2, yy, 16, 1) > 0 || ink(s, bg, kTableLeft + kLikeX + 2, yy, 16, 1) > 0;
            const bool gap = ink(s, bg, kTableLeft + kReplyX + 24, yy, kRetweetX - kReplyX - 28, 1) > 0;
            if (gap || (!glyph && start >= 0 && yy - lastInk > 2)) close();
            if (glyph && !gap) {
                if (start < 0) start = yy;
                lastInk = yy;
            }
        }
        close();
        return rows;
    }
    void post(const std::string& as, const std::string& text) {
        httplib::Client control(sandbox->base());
        auto r = control.Post("/sandbox/tweet", httplib::Params{{"as", as}, {"status", text}});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    }
    // The navigation bar's title ("Home", "Tweet").
    int64_t titleChange(const Screenshot& a, const Screenshot& b) const {
        const int centre = kTableLeft + (w - kTableLeft) / 2;
        return a.differingPixels(b, x + centre - 100, y + 8, 200, 28);
    }
    // Pixels of a band of the detail page that differ clearly between two shots.
    int64_t pageDifference(const Screenshot& a, const Screenshot& b, int top, int height) const {
        int64_t n = 0;
        for (int yy = y + top; yy < y + top + height; ++yy)
            for (int xx = x + kTableLeft; xx < x + w; ++xx) n += rowActionsFar(a.at(xx, yy), b.at(xx, yy), 40);
        return n;
    }
    void clickBack() { ASSERT_TRUE(session->click(kTableLeft + 36, 22)); }
};

TEST_P(RowActionsDetailWindowTest, RetweetAndLikeARowThenOpenTwoDetails) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    // Two fresh tweets head Home, with short texts clear of the buttons' columns, and nothing
    // retweeted or liked yet.
    ASSERT_NO_FATAL_FAILURE(post("grace", "Second fresh one"));
    ASSERT_NO_FATAL_FAILURE(post("bob", "Fresh one"));
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark, [](kit::UserDefaults& defaults) {
        defaults.setBool(true, "useStreaming");
        // A streamed tweet takes the top row while the list is at its top.
        defaults.setBool(true, "streamingPin");
        defaults.setInteger(0, "rtType");  // the retweet button retweets at once
    }));

    bool ok = false;
    Screenshot home = session->settled(
        [&](const Screenshot& s) { return colours(s, kNavBar) > 300 && buttonRows(s).size() >= 3; }, ok, 60);
    save(home, "rowactions-" + theme + "-home");
    auto rows = buttonRows(home);
    ASSERT_TRUE(ok) << "no rows with quick buttons\n" << describe(rows);
    ASSERT_FALSE(rows[0].retweetCount || rows[0].likeCount || rows[0].pink) << describe(rows);
    // The stream is live before the retweet, so the retweet comes down it.
    ASSERT_TRUE(WindowSession::waitUntil([&] { return streams() >= 1; }, 60));

    // Retweet: the count shows on the row; the user's own retweet arrives on the stream as another
    // row of the same tweet, on top.
    ASSERT_TRUE(session->click(kTableLeft + kRetweetX + 10, rows[0].y));
    Screenshot retweeted = session->settled(
        [&](const Screenshot& s) {
            const auto r = buttonRows(s);
            return r.size() >= 2 && r[0].retweetCount && r[1].retweetCount;
        },
        ok, 45);
    save(retweeted, "rowactions-" + theme + "-retweeted");
    rows = buttonRows(retweeted);
    ASSERT_TRUE(ok) << "the retweet count did not show on two rows of the tweet\n" << describe(rows) << session->output();
    ASSERT_FALSE(rows[1].likeCount || rows[1].pink) << describe(rows);

    // Like the tweet's own row (the second): its heart turns pink and its count shows, and the
    // retweet's row above, showing the same tweet, follows.
    ASSERT_TRUE(session->click(kTableLeft + kLikeX + 10, rows[1].y));
    Screenshot liked = session->settled(
        [&](const Screenshot& s) {
            const auto r = buttonRows(s);
            return r.size() >= 2 && r[0].pink && r[0].likeCount && r[1].pink && r[1].likeCount;
        },
        ok, 30);
    save(liked, "rowactions-" + theme + "-liked");
    rows = buttonRows(liked);
    EXPECT_TRUE(ok) << "the like did not show on both rows\n" << describe(rows) << session->output();
    ASSERT_GE(rows.size(), 3u);

    // The tweet's detail: the bar's heart is the liked blue, and the page has its counts.
    ASSERT_TRUE(session->click(kTableLeft + 70, rows[1].y - 25));
    auto barBlue = [&](const Screenshot& s) { return near(s, kDetailBlue, kTableLeft, h - kBar, 320, kBar); };
    auto pageInk = [&](const Screenshot& s, int top, int height) {
        return ink(s, ground(s), kTableLeft + 10, top, w - kTableLeft - 20, height);
    };
    Screenshot first = session->settled(
        [&](const Screenshot& s) {
            return titleChange(s, home) > 100 && barBlue(s) > 40 && pageInk(s, kPageTop, 70) > 100 &&
                   pageInk(s, kPageTop + 75, 60) > 100;
        },
        ok, 60);
    save(first, "rowactions-" + theme + "-first-detail");
    ASSERT_TRUE(ok) << "blue in the bar " << barBlue(first) << ", text " << pageInk(first, kPageTop, 70) << ", counts "
                    << pageInk(first, kPageTop + 75, 60) << "\n"
                    << session->output();

    ASSERT_NO_FATAL_FAILURE(clickBack());
    Screenshot back = session->settled(
        [&](const Screenshot& s) { return titleChange(s, home) < 20 && buttonRows(s).size() >= 3; }, ok, 30);
    ASSERT_TRUE(ok) << "Home did not come back";
    rows = buttonRows(back);

    // Grace's tweet, the third row: every frame until its page has settled is checked. The page
    // may be blank for a moment, but never shows the first tweet's text or counts.
    ASSERT_TRUE(session->click(kTableLeft + 70, rows[2].y - 25));
    const int64_t firstText = pageInk(first, kPageTop, 70), firstCounts = pageInk(first, kPageTop + 75, 60);
    int ghosts = 0;
    Screenshot ghost, last, now;
    ok = WindowSession::waitUntil(
        [&] {
            now = session->screenshot();
            if (titleChange(now, back) > 100) {
                // Half the first page's ink or less differing in a band: the band shows that page.
                if (pageDifference(now, first, kPageTop, 70) < firstText / 2 ||
                    pageDifference(now, first, kPageTop + 75, 60) < firstCounts / 2) {
                    if (ghosts++ == 0) ghost = now;
                }
            }
            const bool still = now.pixels == last.pixels;
            last = now;
            return still && titleChange(now, back) > 100 && pageInk(now, kPageTop, 70) > 100;
        },
        60);
    save(now, "rowactions-" + theme + "-second-detail");
    if (ghosts > 0) save(ghost, "rowactions-" + theme + "-ghost");
    ASSERT_TRUE(ok) << "the second page did not show\n" << session->output();
    EXPECT_EQ(ghosts, 0) << "frames showing the first page under the second tweet's title";
    // Its own text, and no counts: nothing has liked or retweeted it.
    EXPECT_GT(pageDifference(now, first, kPageTop, 70), firstText / 2);
    EXPECT_LT(pageInk(now, kPageTop + 75, 60), firstCounts / 4);
    EXPECT_EQ(barBlue(now), 0);
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, RowActionsDetailWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace row_actions_detail_window_test
