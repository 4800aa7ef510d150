// The view of a media player asks its player for pictures of the size it draws them at on the device
// (by its box, the context's scale and its fill mode), tells the engine only of a change, and draws a
// picture of that size into its box unscaled, and any other picture aspect-filled or fitted as before.
#include <gtest/gtest.h>

#include "kit/graphics/RecordingContext.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/PlayerView.h"

namespace {

using kit::FrameTarget;
using kit::PlayerView;
using kit::Rect;

Rect drawnAt(PlayerView& view, double scale, double rotation = 0) {
    kit::RecordingContext context(Rect(0, 0, 2000, 2000));
    context.scale(scale, scale);
    if (rotation != 0) context.rotate(rotation);
    view.drawRect(context, view.bounds());
    const auto images = context.images();
    return images.empty() ? Rect() : images.back().rect;
}

TEST(PlayerView, AsksForPicturesOfItsDeviceSizeOnlyWhenThatChanges) {
    auto player = kit::MediaPlayer::make();
    auto view = PlayerView::make(Rect(0, 0, 940, 225));
    view->setPlayer(player);
    view->setVideoFillMode(PlayerView::FillMode::AspectFill);
    const auto& heard = kit::RecordingMediaEngine::of(*player)->frameTargets();

    drawnAt(*view, 2);
    EXPECT_EQ(player->frameTarget(), (FrameTarget{1880, 450, true}));
    drawnAt(*view, 2);
    EXPECT_EQ(heard.size(), 1u) << "the same size again is not news";
    view->setVideoFillMode(PlayerView::FillMode::AspectFit);
    drawnAt(*view, 2);
    EXPECT_EQ(player->frameTarget(), (FrameTarget{1880, 450, false}));
    view->setFrame(Rect(0, 0, 470.3, 225));
    drawnAt(*view, 1);
    EXPECT_EQ(player->frameTarget(), (FrameTarget{470, 225, false}));
    drawnAt(*view, 1, 0.3);
    EXPECT_EQ(player->frameTarget(), (FrameTarget{470, 225, false})) << "a turned drawing has no box of pixels";
    view->setFrame(Rect());
    drawnAt(*view, 1);
    EXPECT_EQ(player->frameTarget(), FrameTarget{}) << "no box: the item's own pictures";
    EXPECT_EQ(heard.size(), 4u);
}

TEST(PlayerView, APictureOfTheDeviceSizeFillsTheBoxOthersAreFilledOrFitted) {
    struct Case {
        const char* name;
        PlayerView::FillMode mode;
        int width, height;  // the picture
        Rect device;        // where it is drawn, at scale 2
    } cases[] = {
        {"made for the box, fill", PlayerView::FillMode::AspectFill, 1880, 450, {0, 0, 1880, 450}},
        {"made for the box, fit", PlayerView::FillMode::AspectFit, 600, 450, {640, 0, 600, 450}},
        {"its own size, fill", PlayerView::FillMode::AspectFill, 480, 360, {0, -480, 1880, 1410}},
        {"its own size, fit", PlayerView::FillMode::AspectFit, 480, 360, {640, 0, 600, 450}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = kit::MediaPlayer::make();
        auto view = PlayerView::make(Rect(0, 0, 940, 225));
        view->setPlayer(player);
        view->setVideoFillMode(c.mode);
        player->engineFrame(kit::Image::blank(c.width, c.height));
        EXPECT_EQ(drawnAt(*view, 2), c.device);
    }
}

}  // namespace
