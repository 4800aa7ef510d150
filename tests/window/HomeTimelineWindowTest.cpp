// The home timeline in the real window against the sandbox: after sign-in the Home section lists
// rows with avatars and photos, the mouse wheel scrolls it, the side bar's double tap and long press
// act on it, and a tweet posted through the sandbox's control route comes in on the user stream and
// shows at the top, a long one with a video in the stream's short form among them. Light and dark
// screenshots are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <httplib.h>

#include "kit/foundation/UserDefaults.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "tests/support/TempHome.h"
#include "tests/window/SandboxWindow.h"
#include "timelines/QMBRHomeTimelineViewController.h"

namespace home_timeline_window_test {

using corvana::testing::SandboxProcess;
using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kNavBar = 64;       // the section's navigation bar
constexpr int kEntryHeight = 84;  // an entry of the side-bar column; Home is the first
constexpr int64_t kPhotoArea = 8000;  // sampled coloured pixels: seven avatars give about 3,000

class HomeTimelineWindowTest : public ::testing::TestWithParam<bool>, protected corvana::testing::SandboxWindow {
protected:
    void startSignedIn(bool dark) {
        SandboxWindow::startSignedIn(dark, [](kit::UserDefaults& defaults) {
            defaults.setBool(true, "useStreaming");
            // With the stream live and the list at its top, a streamed tweet takes the top row; without
            // this setting the reading row is kept where it is and the new tweet lies above it.
            defaults.setBool(true, "streamingPin");
        });
    }
    // Strongly coloured pixels in the timeline area (every other pixel): a photo tile fills far more
    // than the rows' round avatars together.
    int64_t colouredArea(const Screenshot& shot) const {
        int64_t count = 0;
        for (int yy = y + kNavBar; yy < y + h; yy += 2) {
            for (int xx = x + kColumnWidth; xx < x + w; xx += 2) {
                const uint32_t p = shot.at(xx, yy);
                const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
                if (std::max({r, g, b}) - std::min({r, g, b}) > 80) ++count;
            }
        }
        return count;
    }
    // The third row's photo tile (seed 1) has come: its band below the row's text is coloured,
    // not the plain background a tile still loading shows.
    bool photoShown(const Screenshot& shot) const {
        int64_t count = 0;
        for (int yy = y + 320; yy < y + 500; yy += 2)
            for (int xx = x + kColumnWidth + 60; xx < x + w - 20; xx += 2) {
                const uint32_t p = shot.at(xx, yy);
                const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
                count += std::max({r, g, b}) - std::min({r, g, b}) > 80;
            }
        return count > 10000;
    }
};

TEST_P(HomeTimelineWindowTest, RowsWithAvatarsScrollWithTheWheel) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));

    // Rows with avatars and photos: the timeline area fills with many colours once avatars arrive,
    // and a photo tile covers a large coloured area.
    Screenshot rows;
    bool ok = false;
    rows = session->settled(
        [&](const Screenshot& s) { return colours(s, kNavBar) > 400 && colouredArea(s) > kPhotoArea && photoShown(s); }, ok, 30);
    EXPECT_TRUE(ok) << "colours " << colours(rows, kNavBar) << ", coloured area " << colouredArea(rows);
    save(rows, "home-" + theme + "-rows");

    // The wheel scrolls the list: the rows under the bar change, the side bar does not.
    ASSERT_TRUE(session->wheel(w / 2 + kColumnWidth / 2, h / 2, 6));
    Screenshot scrolled = session->settled([&](const Screenshot& s) { return areaChange(s, rows, kNavBar, h - kNavBar) > 5000; }, ok);
    EXPECT_TRUE(ok);
    save(scrolled, "home-" + theme + "-scrolled");

    // Back at the top: the rows are where they were. Rows a line off change tens of thousands of
    // pixels; the ages ("14m") may tick over a minute meanwhile, which changes a few hundred.
    ASSERT_TRUE(session->wheel(w / 2 + kColumnWidth / 2, h / 2, -30));
    Screenshot top = session->settled([&](const Screenshot& s) { return areaChange(s, rows, kNavBar, h - kNavBar) < 1000; }, ok);
    EXPECT_TRUE(ok) << "changed " << areaChange(top, rows, kNavBar, h - kNavBar);
    save(top, "home-" + theme + "-top");

    // The side bar's gestures on the Home entry: a double tap takes the list back to its top, a long
    // press opens the mark-as-read sheet over it, and a click beside the sheet closes it.
    ASSERT_TRUE(session->wheel(w / 2 + kColumnWidth / 2, h / 2, 6));
    session->settled([&](const Screenshot& s) { return areaChange(s, top, kNavBar, h - kNavBar) > 5000; }, ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(session->doubleClick(kColumnWidth / 2, kEntryHeight / 2));
    Screenshot again = session->settled([&](const Screenshot& s) { return areaChange(s, top, kNavBar, h - kNavBar) < 1000; }, ok);
    EXPECT_TRUE(ok) << "changed " << areaChange(again, top, kNavBar, h - kNavBar);
    ASSERT_TRUE(session->hold(kColumnWidth / 2, kEntryHeight / 2, 1.2));
    Screenshot sheet = session->settled([&](const Screenshot& s) { return areaChange(s, again, kNavBar, h - kNavBar) > 5000; }, ok);
    EXPECT_TRUE(ok) << "changed " << areaChange(sheet, again, kNavBar, h - kNavBar);
    save(sheet, "home-" + theme + "-mark-as-read-sheet");
    ASSERT_TRUE(session->click(w - 20, h - 20));
    session->settled([&](const Screenshot& s) { return areaChange(s, again, kNavBar, h - kNavBar) < 1000; }, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(session->appRunning());
}

TEST_P(HomeTimelineWindowTest, AStreamedTweetArrivesOnTop) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    bool ok = false;
    Screenshot top = session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 400; }, ok, 30);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(WindowSession::waitUntil([&] { return streams() >= 1; }, 60)) << "the stream did not connect";
    // A tweet of alice's own through the control route: the stream brings it and it takes the top row.
    httplib::Client control(sandbox->base());
    auto posted = control.Post("/sandbox/tweet",
                               "as=alice&status=Streamed+at+12%3A34+%F0%9F%8C%9F+%E2%9C%85+0123456789",
                               "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200) << posted->body;
    Screenshot arrived = session->settled([&](const Screenshot& s) { return areaChange(s, top, kNavBar, 120) > 500; }, ok, 30);
    EXPECT_TRUE(ok) << session->output();
    save(arrived, "home-" + theme + "-streamed");
    EXPECT_TRUE(session->appRunning());
}

// The stream speaks the older short form: a long tweet arrives cut at 140 characters with a link to
// its own page, and its video is listed as a photo thumbnail in "entities" and as the video only in
// the extended part. The row shows the video's tile and the tweet's own link makes no quote of it.
TEST_P(HomeTimelineWindowTest, AStreamedLongTweetWithAVideoShowsItsTileAndNoQuote) {
    const bool dark = GetParam();
    const std::string theme = dark ? "dark" : "light";
    QMBRRegisterArchiveClasses();
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    bool ok = false;
    Screenshot top = session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 400; }, ok, 30);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(WindowSession::waitUntil([&] { return streams() >= 1; }, 60)) << "the stream did not connect";
    const std::string text =
        "A long streamed tweet with a video: it runs past the short form's hundred and forty characters, "
        "so the stream cuts it and links to the whole of it at the end";
    ASSERT_GT(text.size(), 140u);
    httplib::Client control(sandbox->base());
    auto posted = control.Post("/sandbox/tweet", httplib::Params{{"as", "bob"}, {"status", text}, {"media", "video"}});
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200) << posted->body;
    const auto at = posted->body.find("\"id_str\":\"");
    ASSERT_NE(at, std::string::npos) << posted->body;
    const std::string id = posted->body.substr(at + 10, posted->body.find('"', at + 10) - at - 10);

    // The top row becomes the new tweet, its video tile a large coloured area near the top.
    auto tileShown = [&](const Screenshot& s) {
        int64_t count = 0;
        for (int yy = y + kNavBar; yy < y + kNavBar + 420 && yy < y + h; yy += 2)
            for (int xx = x + kColumnWidth + 60; xx < x + w - 20; xx += 2) {
                const uint32_t p = s.at(xx, yy);
                const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
                count += std::max({r, g, b}) - std::min({r, g, b}) > 80;
            }
        return count > 8000;
    };
    Screenshot arrived = session->settled(
        [&](const Screenshot& s) { return areaChange(s, top, kNavBar, 120) > 500 && tileShown(s); }, ok, 30);
    save(arrived, "home-" + theme + "-streamed-video");
    EXPECT_TRUE(ok) << session->output();

    // What Home keeps of it: the whole text, the video, and no quoted tweet. Home saves its rows a
    // while after they merge, and everything when it quits.
    auto saved = [&]() -> std::shared_ptr<QMBRMessage> {
        const auto account = kit::UserDefaults::standardUserDefaults().stringForKey("accountId");
        auto home = QMBRTimeline::initWithDelegate({}, QMBRHomeTimelineViewController::archiveFilenameForAccount(account.value_or("1")));
        if (home)
            for (const auto& row : home->allStatuses())
                if (row->message() && row->message()->statusId() == id) return row->message();
        return nullptr;
    };
    std::shared_ptr<QMBRMessage> message;
    if (!WindowSession::waitUntil([&] { return (message = saved()) != nullptr; }, 30)) {
        EXPECT_NE(session->terminateApp(60), -1);
        message = saved();
    }
    ASSERT_TRUE(message) << "the streamed tweet is not in Home";
    // The whole text (the media's own link may follow it), not the cut one with its "read more" link.
    EXPECT_TRUE(message->text().starts_with(text)) << message->text();
    EXPECT_EQ(message->text().find("/i/web/status/"), std::string::npos) << message->text();
    EXPECT_FALSE(message->video_url().empty()) << "the video was read as a photo";
    EXPECT_TRUE(message->media().empty());
    EXPECT_FALSE(message->embeddedStatusId().has_value()) << "the tweet quotes itself: " << *message->embeddedStatusId();
    EXPECT_FALSE(message->qt());
}

// The wheel stops at the end of the first page, and that is the bottom: the older page loads and
// the wheel goes on through it. Without the older page the list would stay at its end.
TEST_P(HomeTimelineWindowTest, TheWheelPastTheFirstPageLoadsOlderTweets) {
    const bool dark = GetParam();
    ASSERT_NO_FATAL_FAILURE(startSignedIn(dark));
    bool ok = false;
    Screenshot rows = session->settled([&](const Screenshot& s) { return colours(s, kNavBar) > 400; }, ok, 30);
    ASSERT_TRUE(ok);
    // Far past the end of one page: the list stops at its bottom edge.
    ASSERT_TRUE(session->wheel(w / 2 + kColumnWidth / 2, h / 2, 400));
    Screenshot end = session->settled([&](const Screenshot& s) { return areaChange(s, rows, kNavBar, h - kNavBar) > 5000; }, ok);
    ASSERT_TRUE(ok);
    // The older page comes in below; once it has, the wheel moves the list on again.
    Screenshot further = end;
    for (int attempt = 0; attempt < 10 && areaChange(further, end, kNavBar, h - kNavBar) <= 5000; ++attempt) {
        ASSERT_TRUE(session->wheel(w / 2 + kColumnWidth / 2, h / 2, 6));
        further = session->settled([&](const Screenshot& s) { return areaChange(s, end, kNavBar, h - kNavBar) > 5000; }, ok, 3);
    }
    EXPECT_GT(areaChange(further, end, kNavBar, h - kNavBar), 5000) << "the list stayed at the end of its first page";
    save(further, std::string("home-") + (dark ? "dark" : "light") + "-older-page");
    EXPECT_TRUE(session->appRunning());
}

INSTANTIATE_TEST_SUITE_P(Themes, HomeTimelineWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace home_timeline_window_test
