// Pictures of a real video through the GStreamer player engine at the size their view draws them:
// scaled by the pipeline to fit inside the view's box or to cover it and cut to its centre, so that
// the view copies them to the screen unscaled and shows what it showed scaling the item's own
// pictures; and at a new size once the box changes while the video plays.
#include <gtest/gtest.h>

#include <glib.h>
#include <gst/gst.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/host/GStreamerEngine.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/PlayerView.h"
#include "tests/support/TempHome.h"

namespace {

using kit::FrameTarget;

// Runs GLib's context (the player's bus) and kit's posted work (its pictures) until `done`.
bool runUntil(const std::function<bool()>& done, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        kit::RunLoop::main().runUntil([&] { return done(); }, 0.005);
    }
    return true;
}

class GStreamerEngine : public ::testing::Test {
protected:
    void SetUp() override {
        gst_init(nullptr, nullptr);
        kit::MediaPlayer::setEngineFactory(kit::host::gstreamerEngineFactory());
        // Still colour bars, 160 x 90, uncompressed: every picture alike, so any two compare.
        const std::string path = home.path() + "/bars.mkv";
        GError* error = nullptr;
        GstElement* make = gst_parse_launch(("videotestsrc num-buffers=24 pattern=smpte ! "
                                             "video/x-raw,format=I420,width=160,height=90,framerate=12/1 ! "
                                             "matroskamux ! filesink location=\"" + path + "\"").c_str(),
                                            &error);
        ASSERT_TRUE(make) << (error ? error->message : "");
        gst_element_set_state(make, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(make);
        GstMessage* end = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        ASSERT_TRUE(end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS);
        gst_message_unref(end);
        gst_object_unref(bus);
        gst_element_set_state(make, GST_STATE_NULL);
        gst_object_unref(make);
        gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
        url = uri;
        g_free(uri);
    }
    void TearDown() override { kit::MediaPlayer::setEngineFactory(nullptr); }

    // A playing player whose pictures are asked for `target`.
    std::shared_ptr<kit::MediaPlayer> playing(FrameTarget target) {
        auto player = kit::MediaPlayer::make();
        player->onPlayedToEnd = [p = player.get()] {
            p->seekToStart();
            p->play();
        };
        player->setFrameTarget(target);
        player->replaceCurrentItem(url);
        player->play();
        return player;
    }
    // Waits for a picture of exactly w x h (pictures of the item's own size may come first).
    static std::shared_ptr<kit::Image> pictureOfSize(kit::MediaPlayer& player, int w, int h) {
        std::shared_ptr<kit::Image> seen;
        runUntil([&] {
            auto f = player.currentFrame();
            if (f && f->pixelWidth() == w && f->pixelHeight() == h) seen = f;
            return seen != nullptr;
        });
        return seen;
    }
    // What a view of `box` points in `mode` shows of a picture (at scale 1).
    static std::shared_ptr<kit::Image> shown(const std::shared_ptr<kit::Image>& picture, kit::Size box, kit::PlayerView::FillMode mode) {
        auto player = kit::MediaPlayer::make();
        player->engineFrame(picture);
        auto view = kit::PlayerView::make(kit::Rect(0, 0, box.width, box.height));
        view->setPlayer(player);
        view->setVideoFillMode(mode);
        kit::CairoContext context(box.width, box.height, 1);
        view->drawRect(context, view->bounds());
        return context.makeImage();
    }
    // The mean difference of two drawings, over every channel of every pixel (0-255).
    static double meanDifference(const std::shared_ptr<kit::Image>& a, const std::shared_ptr<kit::Image>& b) {
        double sum = 0;
        for (int y = 0; y < a->pixelHeight(); ++y) {
            for (int x = 0; x < a->pixelWidth(); ++x) {
                const uint32_t p = a->pixelAt(x, y), q = b->pixelAt(x, y);
                for (int shift = 0; shift < 32; shift += 8) sum += std::abs(int(p >> shift & 0xff) - int(q >> shift & 0xff));
            }
        }
        return sum / (4.0 * a->pixelWidth() * a->pixelHeight());
    }

    corvana::testing::TempHome home;
    std::string url;
};

TEST_F(GStreamerEngine, PicturesComeAtTheSizeTheViewDrawsThemAndShowTheSame) {
    auto own = pictureOfSize(*playing({}), 160, 90);
    ASSERT_TRUE(own) << "the item's own pictures without a target";

    struct Case {
        const char* name;
        FrameTarget target;
        int width, height;  // the pictures delivered
    } cases[] = {
        {"fill a square: the height binds, the sides are cut", {100, 100, true}, 100, 100},
        {"fill a wide box: the width binds, top and bottom are cut", {320, 90, true}, 320, 90},
        {"fill an odd box", {101, 37, true}, 101, 37},
        {"fit a square: the width binds", {100, 100, false}, 100, 56},
        {"fit a tall box", {80, 120, false}, 80, 45},
        {"fit a wide box: the height binds", {400, 45, false}, 80, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = playing(c.target);
        auto picture = pictureOfSize(*player, c.width, c.height);
        ASSERT_TRUE(picture) << "last picture " << (player->currentFrame() ? player->currentFrame()->pixelWidth() : 0) << "x"
                             << (player->currentFrame() ? player->currentFrame()->pixelHeight() : 0);
        const kit::Size box{double(c.target.width), double(c.target.height)};
        const auto mode = c.target.fill ? kit::PlayerView::FillMode::AspectFill : kit::PlayerView::FillMode::AspectFit;
        // The bars' edges are resampled by different filters and the video keeps its colour at half
        // resolution: a few apart, up to 8 in the small odd box, where edges are much of it. A picture
        // cut or placed off by a few pixels moves whole bars and differs by 19 to 100.
        EXPECT_LT(meanDifference(shown(picture, box, mode), shown(own, box, mode)), 10.0);
    }
}

TEST_F(GStreamerEngine, ABoxThatChangesWhilePlayingGetsPicturesOfItsNewSize) {
    auto player = playing({100, 100, true});
    ASSERT_TRUE(pictureOfSize(*player, 100, 100));
    player->setFrameTarget({64, 36, false});
    EXPECT_TRUE(pictureOfSize(*player, 64, 36));
    player->setFrameTarget({});
    EXPECT_TRUE(pictureOfSize(*player, 160, 90)) << "no target: the item's own size again";
    // A new item keeps the target once it has prerolled.
    player->setFrameTarget({50, 50, true});
    player->replaceCurrentItem(url);
    player->play();
    EXPECT_TRUE(pictureOfSize(*player, 50, 50));
}

}  // namespace
