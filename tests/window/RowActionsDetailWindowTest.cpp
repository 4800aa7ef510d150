// Retweets, likes and details in the real window against the sandbox. Two fresh tweets head Home,
// the second already liked by someone else, so both pages have a line of counts and are as tall.
// The second tweet's detail is opened first, alone, and kept as the picture of its page. Then the
// first tweet's row Retweet button retweets it (the count shows on the row, and the user's own
// retweet streams in as a row of the same tweet on top), its Like button likes it (the heart turns
// the like colour and the count shows on both rows); its detail shows the liked heart and the
// counts. The second tweet's detail opened again shows its page as it was alone, in every frame:
// nothing of the first page under it. Liked from its bar, its heart turns the liked colour with the
// new count, and the old count is gone; unliked, the page is as it was alone again. Light and dark
// screenshots are kept.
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
    // Posts `text` as `as`; the new tweet's id.
    std::string post(const std::string& as, const std::string& text) {
        httplib::Client control(sandbox->base());
        auto r = control.Post("/sandbox/tweet", httplib::Params{{"as", as}, {"status", text}});
        EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
        if (!r) return {};
        const std::string key = "\"id_str\":\"";
        const auto at = r->body.find(key);
        return at == std::string::npos ? std::string() : r->body.substr(at + key.size(), r->body.find('"', at + key.size()) - at - key.size());
    }
    void like(const std::string& as, const std::string& id) {
        httplib::Client control(sandbox->base());
        auto r = control.Post("/sandbox/like", httplib::Params{{"as", as}, {"id", id}});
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
    // Ink in a band of the detail page that a page shown alone has nothing near: pixels clearly
    // unlike the ground where `alone` shows ground at the pixel and all round it (so a glyph edge
    // shaded a little differently is not counted). Another page drawn under or over it shows here.
    int64_t foreignInk(const Screenshot& now, const Screenshot& alone, int top, int height) const {
        const uint32_t bg = ground(alone);
        int64_t n = 0;
        for (int yy = y + top; yy < y + top + height; ++yy)
            for (int xx = x + kTableLeft + 1; xx < x + w - 1; ++xx) {
                if (!rowActionsFar(now.at(xx, yy), bg, 60)) continue;
                bool clear = true;
                for (int dy = -1; dy <= 1 && clear; ++dy)
                    for (int dx = -1; dx <= 1 && clear; ++dx) clear = !rowActionsFar(alone.at(xx + dx, yy + dy), bg, 20);
                n += clear;
            }
        return n;
    }
    // Ink of `alone` in a band that `now` shows as ground: what of that page is gone.
    int64_t inkGone(const Screenshot& now, const Screenshot& alone, int top, int height) const {
        const uint32_t bg = ground(alone);
        int64_t n = 0;
        for (int yy = y + top; yy < y + top + height; ++yy)
            for (int xx = x + kTableLeft; xx < x + w; ++xx)
                n += rowActionsFar(alone.at(xx, yy), bg, 60) && !rowActionsFar(now.at(xx, yy), bg, 20);
        return n;
    }
    void clickBack() { ASSERT_TRUE(session->click(kTableLeft + 36, 22)); }
};

TEST_P(RowActionsDetailWindowTest, RetweetAndLikeARowThenOpenTwoDetails) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    // Two fresh tweets head Home, with short texts clear of the buttons' columns, nothing retweeted
    // or liked by the user yet, and the second liked once by Carol.
    const std::string second = post("grace", "Second fresh one");
    ASSERT_FALSE(second.empty());
    ASSERT_FALSE(post("bob", "Fresh one").empty());
    ASSERT_NO_FATAL_FAILURE(like("carol", second));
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

    auto barBlue = [&](const Screenshot& s) { return near(s, kDetailBlue, kTableLeft, h - kBar, 320, kBar); };
    auto pageInk = [&](const Screenshot& s, int top, int height) {
        return ink(s, ground(s), kTableLeft + 10, top, w - kTableLeft - 20, height);
    };
    // The page's text, its time, and its line of counts below.
    constexpr int kText = 70, kCountsTop = kPageTop + 75, kCounts = 60, kPage = kCountsTop + kCounts - kPageTop;

    // The second tweet's detail, the first page this app shows: its page alone.
    ASSERT_TRUE(session->click(kTableLeft + 70, rows[1].y - 25));
    Screenshot alone, last;
    ok = WindowSession::waitUntil(
        [&] {
            alone = session->screenshot();
            const bool still = alone.pixels == last.pixels;
            last = alone;
            return still && titleChange(alone, home) > 100 && pageInk(alone, kPageTop, kText) > 100 &&
                   pageInk(alone, kCountsTop, kCounts) > 50;
        },
        60);
    save(alone, "rowactions-" + theme + "-second-alone");
    ASSERT_TRUE(ok) << "the second page did not show with its count\n" << session->output();
    ASSERT_EQ(barBlue(alone), 0);
    ASSERT_NO_FATAL_FAILURE(clickBack());
    home = session->settled([&](const Screenshot& s) { return titleChange(s, alone) > 100 && buttonRows(s).size() >= 3; }, ok, 30);
    ASSERT_TRUE(ok) << "Home did not come back";
    rows = buttonRows(home);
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
    Screenshot first = session->settled(
        [&](const Screenshot& s) {
            return titleChange(s, home) > 100 && barBlue(s) > 40 && pageInk(s, kPageTop, kText) > 100 &&
                   pageInk(s, kCountsTop, kCounts) > 100;
        },
        ok, 60);
    save(first, "rowactions-" + theme + "-first-detail");
    ASSERT_TRUE(ok) << "blue in the bar " << barBlue(first) << ", text " << pageInk(first, kPageTop, kText) << ", counts "
                    << pageInk(first, kCountsTop, kCounts) << "\n"
                    << session->output();
    // Of another tweet, with other counts: a page drawn under the second one would show.
    ASSERT_GT(foreignInk(first, alone, kPageTop, kPage), 200);

    ASSERT_NO_FATAL_FAILURE(clickBack());
    Screenshot back = session->settled(
        [&](const Screenshot& s) { return titleChange(s, home) < 20 && buttonRows(s).size() >= 3; }, ok, 30);
    ASSERT_TRUE(ok) << "Home did not come back";
    rows = buttonRows(back);

    // Grace's tweet, the third row, again: every frame until its page has settled is checked. The
    // page may be blank for a moment, but shows nothing its page alone did not.
    ASSERT_TRUE(session->click(kTableLeft + 70, rows[2].y - 25));
    int ghosts = 0;
    int64_t worst = 0;
    Screenshot ghost, now;
    last = {};
    ok = WindowSession::waitUntil(
        [&] {
            now = session->screenshot();
            if (titleChange(now, back) > 100) {
                const int64_t foreign = foreignInk(now, alone, kPageTop, kPage);
                if (foreign > 20 && ghosts++ == 0) ghost = now;
                worst = std::max(worst, foreign);
            }
            const bool still = now.pixels == last.pixels;
            last = now;
            return still && titleChange(now, back) > 100 && pageInk(now, kPageTop, kText) > 100;
        },
        60);
    save(now, "rowactions-" + theme + "-second-detail");
    if (ghosts > 0) save(ghost, "rowactions-" + theme + "-ghost");
    ASSERT_TRUE(ok) << "the second page did not show\n" << session->output();
    EXPECT_EQ(ghosts, 0) << "frames showing ink the second page alone has not (at most " << worst << " pixels)";
    EXPECT_LT(inkGone(now, alone, kPageTop, kPage), 20) << "the second page lacks what it showed alone";
    EXPECT_EQ(barBlue(now), 0);

    // Like it from the detail's bar: once the page shows the new count (Carol's like and this one),
    // the heart is the liked blue, and the old count is gone rather than drawn under the new one.
    ASSERT_TRUE(session->click(kTableLeft + 132, h - kBar / 2));
    int greyHearts = 0;
    Screenshot greyHeart;
    last = {};
    ok = WindowSession::waitUntil(
        [&] {
            now = session->screenshot();
            const bool newCount = pageInk(now, kCountsTop, kCounts) > 50 && pageDifference(now, alone, kCountsTop, kCounts) > 10;
            if (newCount && barBlue(now) <= 40 && greyHearts++ == 0) greyHeart = now;
            const bool still = now.pixels == last.pixels;
            last = now;
            return still && newCount && pageInk(now, kPageTop, kText) > 100;
        },
        30);
    save(now, "rowactions-" + theme + "-second-liked");
    if (greyHearts > 0) save(greyHeart, "rowactions-" + theme + "-grey-heart");
    ASSERT_TRUE(ok) << "the new count did not show\n" << session->output();
    EXPECT_EQ(greyHearts, 0) << "frames showing the new count with the heart not yet blue";
    EXPECT_GT(barBlue(now), 40);
    EXPECT_GT(inkGone(now, alone, kCountsTop, kCounts), 3) << "the old count still shows under the new one";
    EXPECT_EQ(foreignInk(now, alone, kPageTop, kText), 0) << "the text changed with the count";

    // Unliked: the heart is plain again and the page is as it was alone.
    ASSERT_TRUE(session->click(kTableLeft + 132, h - kBar / 2));
    Screenshot unliked = session->settled(
        [&](const Screenshot& s) {
            return barBlue(s) == 0 && pageInk(s, kPageTop, kText) > 100 && pageDifference(s, alone, kCountsTop, kCounts) < 10;
        },
        ok, 30);
    save(unliked, "rowactions-" + theme + "-second-unliked");
    EXPECT_TRUE(ok) << "blue in the bar " << barBlue(unliked) << ", counts differing from the page alone "
                    << pageDifference(unliked, alone, kCountsTop, kCounts) << "\n"
                    << session->output();
    EXPECT_LT(foreignInk(unliked, alone, kPageTop, kPage), 20) << "the liked count still shows under the old one";
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, RowActionsDetailWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace row_actions_detail_window_test
