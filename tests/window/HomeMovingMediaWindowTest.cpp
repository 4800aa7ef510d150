// Home in the real window against the sandbox, with moving media: a GIF streamed in at the top plays
// in its row (its picture keeps changing while the rest of the screen holds still), and a tweet
// quoting a photo shows that photo in its quote box. Light and dark screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <httplib.h>

#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/window/SandboxWindow.h"

namespace home_moving_media_window_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kMovingNavBar = 64;  // the section's navigation bar

class HomeMovingMediaWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    // Posts a tweet as bob through the control route; its id, or "" with a failure.
    std::string postAsBob(const httplib::Params& fields) {
        httplib::Client control(sandbox->base());
        httplib::Params params{{"as", "bob"}};
        params.insert(fields.begin(), fields.end());
        auto posted = control.Post("/sandbox/tweet", params);
        EXPECT_TRUE(posted && posted->status == 200) << (posted ? posted->body : std::string("no answer"));
        if (!posted) return {};
        const auto at = posted->body.find("\"id_str\":\"");
        if (at == std::string::npos) return {};
        return posted->body.substr(at + 10, posted->body.find('"', at + 10) - at - 10);
    }
    // Strongly coloured pixels in a rectangle of the section area (window coordinates from the
    // section's left edge and the window's top).
    int64_t colouredIn(const Screenshot& shot, int left, int top, int width, int height) const {
        int64_t count = 0;
        for (int yy = y + top; yy < y + top + height && yy < y + h; ++yy)
            for (int xx = x + kSideBarWidth + left; xx < x + kSideBarWidth + left + width && xx < x + w; ++xx) {
                const uint32_t p = shot.at(xx, yy);
                const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
                count += std::max({r, g, b}) - std::min({r, g, b}) > 60;
            }
        return count;
    }
    // The quote box's photo: a coloured square 64 pt high whose left edge lies 5 pt inside the box,
    // which starts at the text's left edge (60). A run of 56 to 72 rows coloured across that column,
    // with plain rows above and below it (a full-width photo tile below is taller); its height, or 0.
    int quotePhotoRows(const Screenshot& shot, int from) const {
        int run = 0;
        for (int top = from; top < h; ++top) {
            const bool coloured = colouredIn(shot, 70, top, 48, 1) > 8;  // its white label crosses it
            if (coloured) {
                ++run;
                continue;
            }
            if (run >= 56 && run <= 72) return run;
            run = 0;
        }
        return 0;
    }
};

TEST_P(HomeMovingMediaWindowTest, AGifPlaysInItsRowAndAQuoteShowsItsPhoto) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark, [](kit::UserDefaults& defaults) {
        defaults.setBool(true, "useStreaming");
        defaults.setBool(true, "streamingPin");
        defaults.setBool(true, "autoPlayGifs");
        defaults.setBool(false, "autoPlayWifiOnly");
        defaults.setBool(true, "quotedTweets");
    }));
    Screenshot shot;
    ASSERT_TRUE(WindowSession::waitUntil([&] { return colours(shot = session->screenshot(), kMovingNavBar) > 400; }, 60))
        << session->output();

    // Bob's photo, bob quoting it, then bob's GIF: the stream puts each on top, so the GIF's row is
    // first and the quote's row second. The stream opens once the window is on the screen.
    ASSERT_TRUE(WindowSession::waitUntil([&] { return streams() >= 1; }, 60)) << "the stream did not connect";
    const std::string photo = postAsBob({{"status", "A photo to quote"}, {"media", "photo:1"}});
    ASSERT_FALSE(photo.empty());
    ASSERT_FALSE(postAsBob({{"status", "Quoting a photo"}, {"attachment_url", "https://twitter.com/bob/status/" + photo}})
                     .empty());
    ASSERT_FALSE(postAsBob({{"status", "A GIF that moves"}, {"media", "gif"}}).empty());

    // The GIF's row (media inset under the text, the default): its player under one line of text,
    // 205 high; the quote's row below it has its box's 64-pt photo at the text's left edge.
    constexpr int kGifTop = kMovingNavBar + 90, kGifHeight = 180;
    const int gifWidth = w - kSideBarWidth;
    auto gifShown = [&](const Screenshot& s) { return colouredIn(s, 0, kGifTop, gifWidth, kGifHeight) > gifWidth * 60; };
    auto quotePhotoShown = [&](const Screenshot& s) { return quotePhotoRows(s, kGifTop + kGifHeight) > 0; };
    const bool shown = WindowSession::waitUntil([&] {
        shot = session->screenshot();
        return gifShown(shot) && quotePhotoShown(shot);
    }, 60);
    save(shot, "home-moving-" + theme + "-gif-and-quote");
    ASSERT_TRUE(shown) << "gif " << colouredIn(shot, 0, kGifTop, gifWidth, kGifHeight) << ", quote photo "
                       << quotePhotoRows(shot, kGifTop + kGifHeight);

    // The GIF keeps moving, loop after loop: successive shots differ inside its tile while the rows
    // below hold still, and still do thirty looks (several of its two-second loops) after the first
    // change, so it did not stop at its first end.
    int moved = 0, looks = 0, firstMove = -1, lastMove = -1;
    Screenshot before = shot;
    WindowSession::waitUntil([&] {
        Screenshot now = session->screenshot();
        ++looks;
        const int64_t inTile = now.differingPixels(before, x + kSideBarWidth, y + kGifTop, gifWidth, kGifHeight);
        const int64_t below = now.differingPixels(before, x + kSideBarWidth, y + kGifTop + kGifHeight + 80, gifWidth,
                                                  h - kGifTop - kGifHeight - 80);
        if (inTile > 2000 && below < 200) {
            ++moved;
            if (firstMove < 0) firstMove = looks;
            lastMove = looks;
        }
        before = std::move(now);
        return moved >= 4 && firstMove >= 0 && lastMove >= firstMove + 30;
    }, 40);
    EXPECT_GE(moved, 4) << "the tile changed in " << moved << " of " << looks << " looks";
    EXPECT_GE(lastMove - firstMove, 30) << "it changed from look " << firstMove << " to look " << lastMove << " of "
                                        << looks;
    save(before, "home-moving-" + theme + "-gif-later");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, HomeMovingMediaWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace home_moving_media_window_test
