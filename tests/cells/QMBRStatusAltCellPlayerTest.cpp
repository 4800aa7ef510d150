// GIFs and videos in tweet rows: when a row loops them in its inline player and when it shows their
// still instead, where the player stands, what a reused row keeps of it, and the player's life with
// the row's place in a window. The players run on the media stand-in, which records what they ask.
#include <gtest/gtest.h>

#include <cmath>

#include "browser/BrowserScreens.h"
#include "browser/QMBRAVVideoPlayerController.h"
#include "cells/HXTwitterCoreTextView.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellRoot.h"
#include "cells/QMBRStatusAltCellView.h"
#include "cells/QMBRVideoPlayerViewController.h"
#include "kit/foundation/UserDefaults.h"
#include "services/CorvanaScreenFactory.h"
#include "kit/media/MediaPlayer.h"
#include "kit/net/Reachability.h"
#include "kit/testing/ViewDriver.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Window.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "tests/support/TempHome.h"

namespace {

using kit::Rect;

constexpr const char* kGifStill = "https://pbs.twimg.com/tweet_video_thumb/g.jpg";
constexpr const char* kGifVideo = "https://video.twimg.com/tweet_video/g.mp4";
constexpr const char* kVideoStill = "https://pbs.twimg.com/ext_tw_video_thumb/v.jpg";
constexpr const char* kVideo = "https://video.twimg.com/ext_tw_video/v.mp4";

class RowPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        settings({{"fontSize", 4}, {"uiThemeUse", 7}, {"inlinePhotosint", 2}, {"autoLink", 1}, {"autoPlayGifs", 1},
                  {"autoPlayVideos", 0}, {"autoPlayWifiOnly", 0}, {"autoPlayMute", 1}});
    }
    void TearDown() override {
        window.reset();
        kit::Reachability::instance().setStatus(kit::NetworkStatus::ReachableViaWiFi);
        QMBRConfiguration::setWindowSizeSource({});
    }
    static void settings(std::initializer_list<std::pair<const char*, int64_t>> values) {
        auto& d = kit::UserDefaults::standardUserDefaults();
        for (const auto& [key, value] : values) d.setInteger(value, key);
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
    }
    static std::shared_ptr<QMBRMessage> moving(const std::string& id, bool gif) {
        auto m = QMBRMessage::init();
        m->setStatusId(id);
        m->setScreenName("gus");
        m->setName("Gus");
        m->setText("it moves");
        m->setTextDisplay("it moves");
        if (gif) m->setGif_thumbnail(kGifStill);
        else m->setVideo_thumbnail(kVideoStill);
        m->setVideo_url(gif ? kGifVideo : kVideo);
        return m;
    }
    // A row made with the settings as they stand, bound to the message.
    static std::shared_ptr<QMBRStatusAltCell> rowFor(const std::shared_ptr<QMBRMessage>& m) {
        auto cell = QMBRStatusAltCell::initWithIsEvenQuickActions(true, false);
        cell->setFrame(Rect(0, 0, 940, 400));
        cell->updateCell(QMBRStatus::initWithMessage(m), true);
        return cell;
    }
    static std::vector<std::shared_ptr<PreviewImageView>> tiles(QMBRStatusAltCell& cell) {
        std::vector<std::shared_ptr<PreviewImageView>> out;
        for (const auto& v : cell.statusContentView()->subviews())
            if (auto t = std::dynamic_pointer_cast<PreviewImageView>(v)) out.push_back(t);
        return out;
    }
    // Whether the player's view is in the row.
    static bool playerShown(QMBRStatusAltCell& cell) {
        if (!cell.moviePlayer()) return false;
        for (const auto& v : cell.statusContentView()->subviews())
            if (v == cell.moviePlayer()->view()) return true;
        return false;
    }
    static const std::vector<std::string>& calls(QMBRVideoPlayerViewController& player) {
        return kit::RecordingMediaEngine::of(*player.player())->calls();
    }

    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
};

// Which rows loop their GIF or video and which show the still: by inline mode, the two auto-play
// settings and the Wi-Fi rule as it stood when the row was made.
TEST_F(RowPlayerTest, PlayerOrStillByModeAutoPlaySettingsAndWifi) {
    struct Case {
        const char* name;
        int64_t mode, gifs, videos, wifiOnly;
        kit::NetworkStatus network;
        bool gif, player;
    } cases[] = {
        {"gif, full width", 2, 1, 0, 0, kit::NetworkStatus::ReachableViaWWAN, true, true},
        {"gif, landscape", 5, 1, 0, 0, kit::NetworkStatus::ReachableViaWiFi, true, true},
        {"gif, parallax", 4, 1, 0, 0, kit::NetworkStatus::ReachableViaWiFi, true, true},
        {"gif, small thumbnail", 1, 1, 1, 0, kit::NetworkStatus::ReachableViaWiFi, true, false},
        {"gif, gifs off", 2, 0, 1, 0, kit::NetworkStatus::ReachableViaWiFi, true, false},
        {"gif, Wi-Fi only on Wi-Fi", 2, 1, 0, 1, kit::NetworkStatus::ReachableViaWiFi, true, true},
        {"gif, Wi-Fi only off Wi-Fi", 2, 1, 0, 1, kit::NetworkStatus::ReachableViaWWAN, true, false},
        {"video, videos on", 2, 0, 1, 0, kit::NetworkStatus::ReachableViaWiFi, false, true},
        {"video, only gifs on", 2, 1, 0, 0, kit::NetworkStatus::ReachableViaWiFi, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings({{"inlinePhotosint", c.mode}, {"autoPlayGifs", c.gifs}, {"autoPlayVideos", c.videos},
                  {"autoPlayWifiOnly", c.wifiOnly}});
        kit::Reachability::instance().setStatus(c.network);
        auto m = moving("1", c.gif);
        auto cell = rowFor(m);
        EXPECT_EQ(playerShown(*cell), c.player);
        if (c.player) {
            EXPECT_TRUE(tiles(*cell).empty()) << "the player stands in for the still";
            EXPECT_EQ(cell->moviePlayer()->URL(), m->video_url());
        } else {
            EXPECT_FALSE(cell->moviePlayer());
            auto shown = tiles(*cell);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0]->isGif, c.gif);
            EXPECT_EQ(shown[0]->isVideo, !c.gif);
        }
    }
}

// The player sits where the first tile would: full width under the text (225 high), or in the
// landscape mode from the text's left edge with a 10-pt margin (205 high). It loops muted as the
// setting asked when the row was made.
TEST_F(RowPlayerTest, PlayerFrameFollowsTheModeAndLoopsWithTheCreationsMute) {
    auto cell = rowFor(moving("1", true));
    ASSERT_TRUE(cell->moviePlayer());
    const Rect full = cell->moviePlayer()->view()->frame();
    EXPECT_EQ(full.origin.x, 0);
    EXPECT_EQ(full.size, (kit::Size{940, 225}));
    ASSERT_TRUE(cell->textView());
    const Rect text = cell->textView()->frame();
    EXPECT_GE(full.origin.y, text.origin.y + text.size.height) << "under the text";

    settings({{"inlinePhotosint", 5}, {"autoPlayMute", 0}});
    auto landscape = rowFor(moving("2", true));
    ASSERT_TRUE(landscape->moviePlayer());
    EXPECT_EQ(landscape->moviePlayer()->view()->frame(), Rect(60, full.origin.y, 940 - 60 - 10, 205));
    EXPECT_EQ(landscape->currentWidthPosition(), 60);
    EXPECT_FALSE(landscape->moviePlayer()->muted());
    EXPECT_TRUE(cell->moviePlayer()->muted());

    // Ready, it plays; at each end it goes back and plays again.
    auto& player = *cell->moviePlayer();
    player.player()->engineReady();
    player.player()->engineEnded();
    EXPECT_TRUE(player.videoIsPlaying());
    EXPECT_EQ(calls(player), (std::vector<std::string>{std::string("load ") + kGifVideo, "muted 1", "play", "seek",
                                                       "muted 1", "play"}));
}

// A reused row: bound again to the same GIF the player goes on (no new load); given another GIF
// it loads that one in the same player; given a photo it drops the player for a tile; given a GIF
// again it makes a new player.
TEST_F(RowPlayerTest, AReusedRowKeepsReplacesOrDropsItsPlayer) {
    auto gif = moving("1", true);
    auto cell = rowFor(gif);
    auto first = cell->moviePlayer();
    ASSERT_TRUE(first);
    first->player()->engineReady();
    const size_t before = calls(*first).size();
    cell->updateCell(QMBRStatus::initWithMessage(gif), false);
    EXPECT_EQ(cell->moviePlayer(), first);
    EXPECT_EQ(calls(*first).size(), before) << "the same video goes on";
    EXPECT_TRUE(first->videoIsPlaying());

    auto other = moving("2", true);
    other->setVideo_url("https://video.twimg.com/tweet_video/other.mp4");
    cell->updateCell(QMBRStatus::initWithMessage(other), true);
    EXPECT_EQ(cell->moviePlayer(), first);
    EXPECT_EQ(calls(*first).back(), "load https://video.twimg.com/tweet_video/other.mp4");

    auto photo = moving("3", true);
    photo->setGif_thumbnail("");
    photo->setMedia({"https://pbs.twimg.com/media/p.jpg"});
    cell->updateCell(QMBRStatus::initWithMessage(photo), true);
    EXPECT_FALSE(cell->moviePlayer());
    EXPECT_FALSE(first->isViewLoaded() && first->view()->superview()) << "its view left the row";
    EXPECT_FALSE(first->videoIsPlaying());
    ASSERT_EQ(tiles(*cell).size(), 1u);

    cell->updateCell(QMBRStatus::initWithMessage(gif), true);
    ASSERT_TRUE(cell->moviePlayer());
    EXPECT_NE(cell->moviePlayer(), first);
    EXPECT_TRUE(tiles(*cell).empty());

    // A replacement text shows no media at all.
    cell->setReplacementStatus("hidden");
    cell->updateCell(QMBRStatus::initWithMessage(gif), true);
    EXPECT_FALSE(cell->moviePlayer());
    EXPECT_TRUE(tiles(*cell).empty());
}

// A row taken out of its window (into a list's reuse pool) stops decoding; back in a window it plays
// again. A player stopped before the row left stays stopped.
TEST_F(RowPlayerTest, LeavingTheWindowStopsThePlayerAndComingBackResumesIt) {
    window = kit::Window::make(Rect(0, 0, 1024, 768));
    window->makeKeyAndVisible();
    auto cell = rowFor(moving("1", true));
    window->addSubview(cell);
    auto player = cell->moviePlayer();
    player->player()->engineReady();
    ASSERT_TRUE(player->videoIsPlaying());

    cell->removeFromSuperview();
    EXPECT_FALSE(player->videoIsPlaying());
    EXPECT_FALSE(player->player()->isPlaying());
    window->addSubview(cell);
    EXPECT_TRUE(player->videoIsPlaying());
    EXPECT_TRUE(player->player()->isPlaying());

    player->stop();
    cell->removeFromSuperview();
    window->addSubview(cell);
    EXPECT_FALSE(player->videoIsPlaying()) << "stopped by its owner, not by leaving";
}

// A tap on the playing GIF opens it full screen, repeating, like a tap on its still; the row leaves
// the screen's full-screen mode first and hands nothing to it as a link.
TEST_F(RowPlayerTest, TapOnThePlayerOpensTheVideoFullScreenRepeating) {
    struct Root : QMBRStatusAltCellRoot {
        int normal = 0;
        std::vector<std::string> links;
        void goToStatus(const std::shared_ptr<QMBRMessage>&) override {}
        void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>&, const std::string& link, kit::View*) override {
            links.push_back(link);
        }
        void normalScreenTimeline() override { ++normal; }
        std::shared_ptr<kit::ViewController> statusCellScreen() override { return nullptr; }
        void statusCellMenuShare(QMBRStatusAltCell&) override {}
    };
    CorvanaScreenFactory::reset();
    corvanaRegisterBrowserScreens();
    auto screen = kit::ViewController::make();
    window = kit::Window::make(Rect(0, 0, 1024, 768));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    auto cell = rowFor(moving("1", true));
    auto root = std::make_shared<Root>();
    cell->setRoot(root);
    screen->view()->addSubview(cell);
    ASSERT_TRUE(kit::testing::tap(*cell->moviePlayer()->view()));
    clock.runUntilIdle();
    auto shown = std::dynamic_pointer_cast<QMBRAVVideoPlayerController>(screen->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->url(), kGifVideo);
    EXPECT_TRUE(shown->repeats());
    EXPECT_EQ(root->normal, 1);
    EXPECT_TRUE(root->links.empty());
    window->setRootViewController(nullptr);
    CorvanaScreenFactory::reset();
}

}  // namespace
