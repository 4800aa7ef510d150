// Editing one's own tweet with a photo, in the real window against the sandbox: Home's first row is
// the tweet; its detail's "..." opens Tweet Options, whose "Edit Tweet" opens the composer with the
// old text and the photo fetched back into the strip. Sent, the sandbox holds a new tweet with an
// uploaded photo and the old one deleted; Home shows the new tweet with the same picture. Light and
// dark screenshots are kept.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "kit/foundation/UserDefaults.h"
#include "tests/window/SandboxWindow.h"

namespace compose_edit_window {

using corvana::testing::ColorBox;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kSectionLeft = 84;  // the section's left edge: rows and the detail's bar start here
constexpr int kNavBar = 64;
constexpr int kMoreX = kSectionLeft + 275 + 16;  // the detail bar's "..." button, 32 points square
constexpr uint32_t kSheetGround = 0xf8f8f8;       // sheets and alerts are drawn on this grey
constexpr int kSheetTitle = 40, kSheetEntry = 44;  // a titled sheet's title band and entry height

// Channels more than `by` apart somewhere.
bool farApart(uint32_t a, uint32_t b, int by) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > by) return true;
    return false;
}

// A pixel of a picture's strong colours, not text, rules or the greys of the screens.
bool colourful(uint32_t c) {
    const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
    return std::max({r, g, b}) - std::min({r, g, b}) > 70;
}

class ComposeEditWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    std::string query(const std::string& sql) { return sandboxQuery(sql); }
    // The box of a picture's colours right of the avatars, in the band [top, bottom).
    ColorBox pictureIn(const Screenshot& s, int top, int bottom) const {
        int left = w, right = -1, upper = h, lower = -1;
        int64_t n = 0;
        for (int yy = top; yy < bottom; ++yy)
            for (int xx = kSectionLeft + 70; xx < w; ++xx)
                if (colourful(s.at(x + xx, y + yy))) {
                    left = std::min(left, xx), right = std::max(right, xx);
                    upper = std::min(upper, yy), lower = std::max(lower, yy);
                    ++n;
                }
        if (n == 0) return {};
        return {left, upper, right - left + 1, lower - upper + 1, n};
    }
    // Share of a box's pixels that look alike in two shots (a picture encoded again differs a little).
    double alike(const Screenshot& a, const Screenshot& b, const ColorBox& box) const {
        int64_t same = 0, all = 0;
        for (int yy = box.y; yy < box.y + box.h; ++yy)
            for (int xx = box.x; xx < box.x + box.w; ++xx, ++all) same += !farApart(a.at(x + xx, y + yy), b.at(x + xx, y + yy), 48);
        return all ? double(same) / double(all) : 0;
    }
    // Pixels of the first row's line of text, under the author's name, that differ clearly.
    int64_t textChange(const Screenshot& a, const Screenshot& b) const {
        int64_t n = 0;
        for (int yy = kNavBar; yy < kNavBar + 20; ++yy)
            for (int xx = kSectionLeft + 60; xx < w - 60; ++xx) n += farApart(a.at(x + xx, y + yy), b.at(x + xx, y + yy), 60);
        return n;
    }
    // The open sheet: a box 270 points wide in the sheet grey. Columns count as the sheet's where
    // most of a tall run is of that grey, so a few edge pixels elsewhere do not widen it, and the
    // composer's text area of the same grey, across the window, is no sheet. Empty when none is open.
    ColorBox sheet(const Screenshot& s) const {
        int left = -1, right = -1;
        for (int xx = 0; xx < w; ++xx) {
            int n = 0;
            for (int yy = 0; yy < h; ++yy) n += s.at(x + xx, y + yy) == kSheetGround;
            if (n > 150) {
                if (left < 0) left = xx;
                right = xx;
            }
        }
        if (left < 0 || right - left + 1 < 260 || right - left + 1 > 280) return {};
        const int middle = (left + right) / 2;
        int top = -1, bottom = -1;
        for (int yy = 0; yy < h; ++yy)
            if (s.at(x + middle, y + yy) == kSheetGround) {
                if (top < 0) top = yy;
                bottom = yy;
            }
        return {left, top, right - left + 1, bottom - top + 1, int64_t(right - left + 1) * (bottom - top + 1)};
    }
    int64_t titleChange(const Screenshot& a, const Screenshot& b) const {
        const int centre = kSectionLeft + (w - kSectionLeft) / 2;
        return a.differingPixels(b, x + centre - 100, y + 8, 200, 28);
    }
};

TEST_P(ComposeEditWindowTest, EditingATweetWithAPhotoKeepsThePhotoOnTheNewTweet) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    // Alice's own tweet with a photo heads her Home.
    std::string oldId;
    {
        httplib::Client control(sandbox->base());
        auto r = control.Post("/sandbox/tweet", httplib::Params{{"as", "alice"}, {"status", "Photo to edit"}, {"media", "photo:1"}});
        ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
        const auto at = r->body.find("\"id_str\":\"");
        ASSERT_NE(at, std::string::npos) << r->body;
        oldId = r->body.substr(at + 10, r->body.find('"', at + 10) - at - 10);
    }
    const std::string uploadsBefore = query("SELECT count(*) FROM uploads");
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    ASSERT_NO_FATAL_FAILURE(startApp(dark, [](kit::UserDefaults& defaults) { defaults.setBool(false, "useStreaming"); }));

    // Home, held still with the photo of the first row in place.
    bool ok = false;
    Screenshot home = session->settled(
        [&](const Screenshot& s) { return colours(s, kNavBar, h) > 300 && pictureIn(s, kNavBar, kNavBar + 260).count > 5000; },
        ok, 60);
    for (int i = 0; ok && i < 10; ++i) {
        Screenshot next = session->settled([](const Screenshot&) { return true; }, ok, 2);
        const bool same = areaChange(next, home, 0, h) == 0;
        home = next;
        if (same) break;
    }
    save(home, "compose-edit-" + theme + "-home");
    ASSERT_TRUE(ok) << "Home shows no row with a photo\n" << session->output();
    const ColorBox photo = pictureIn(home, kNavBar, kNavBar + 260);

    // The row's text (right of its short line, clear of the buttons under it) opens the detail; the
    // detail's "..." opens Tweet Options.
    ASSERT_TRUE(session->click(kSectionLeft + 400, 70));
    Screenshot detail = session->settled([&](const Screenshot& s) { return titleChange(s, home) > 100; }, ok, 30);
    save(detail, "compose-edit-" + theme + "-detail");
    ASSERT_TRUE(ok) << session->output();
    ASSERT_TRUE(session->click(kMoreX, h - 24));
    Screenshot options = session->settled([&](const Screenshot& s) { return sheet(s).count > 20000; }, ok, 30);
    save(options, "compose-edit-" + theme + "-options");
    ASSERT_TRUE(ok) << session->output();
    // Recent Tweets, Find Retweets, Email Tweet, Delete Tweet, Edit Tweet, Block / Mute, Copy, Cancel.
    const ColorBox box = sheet(options);
    ASSERT_EQ((box.h - kSheetTitle + kSheetEntry / 2) / kSheetEntry, 8) << "sheet of " << box.h << " points";
    ASSERT_TRUE(session->click(box.x + box.w / 2, box.y + kSheetTitle + 4 * kSheetEntry + kSheetEntry / 2));

    // The composer, titled for the edit, with the old text and the photo fetched back into its strip.
    Screenshot composer = session->settled(
        [&](const Screenshot& s) { return titleChange(s, options) > 100 && sheet(s).count == 0 && pictureIn(s, 88, 200).count > 2000; },
        ok, 45);
    save(composer, "compose-edit-" + theme + "-composer");
    ASSERT_TRUE(ok) << "the old tweet's photo never showed in the strip\n" << session->output();

    ASSERT_TRUE(session->click(w / 2, 300));
    ASSERT_TRUE(session->key("ctrl+End"));
    ASSERT_TRUE(session->type(" again"));
    ASSERT_TRUE(session->key("ctrl+Return"));
    // The sandbox: a new tweet with a photo uploaded by the app, then the old one deleted.
    const std::string newest = "SELECT %s FROM tweets WHERE deleted = 0 ORDER BY id DESC LIMIT 1";
    auto newestColumn = [&](const std::string& column) {
        std::string sql = newest;
        sql.replace(sql.find("%s"), 2, column);
        return query(sql);
    };
    EXPECT_TRUE(WindowSession::waitUntil([&] { return newestColumn("text").starts_with("Photo to edit again"); }, 60))
        << newestColumn("text") << "\n" << session->output();
    EXPECT_TRUE(newestColumn("media").starts_with("upload:")) << newestColumn("media");
    EXPECT_EQ(std::stoll(query("SELECT count(*) FROM uploads")), std::stoll(uploadsBefore.empty() ? "0" : uploadsBefore) + 1);
    EXPECT_TRUE(WindowSession::waitUntil([&] { return query("SELECT deleted FROM tweets WHERE id = " + oldId) == "1"; }, 30))
        << "the old tweet was not deleted";

    // The app: back on Home, the first row is the new tweet with the same picture where the old
    // one's was.
    Screenshot sent = session->settled([&](const Screenshot& s) { return titleChange(s, composer) > 100; }, ok, 30);
    save(sent, "compose-edit-" + theme + "-sent");
    if (titleChange(sent, home) > 100) {
        ASSERT_TRUE(session->click(kSectionLeft + 36, 22));
    }
    // Home keeps the row being read in place as newer rows come in above it: back at the top, the
    // first row is the new tweet.
    session->settled([&](const Screenshot& s) { return titleChange(s, home) < 20; }, ok, 30);
    ASSERT_TRUE(session->wheel(w / 2, h / 2, -10));
    Screenshot after = session->settled(
        [&](const Screenshot& s) {
            return titleChange(s, home) < 20 && alike(s, home, photo) > 0.9 && textChange(s, home) > 60;
        },
        ok, 60);
    save(after, "compose-edit-" + theme + "-after");
    EXPECT_TRUE(ok) << "Home's first row does not show the new tweet's photo: " << alike(after, home, photo)
                    << " alike, text changed by " << textChange(after, home) << "\n"
                    << session->output();
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, ComposeEditWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace compose_edit_window
