// The inline and full-screen players on the media stand-in: preparing, looping, stop and play,
// muting, and the full-screen player's repeat while it is shown.
#include <gtest/gtest.h>

#include "browser/QMBRAVVideoPlayerController.h"
#include "cells/QMBRVideoPlayerViewController.h"
#include "kit/ui/Button.h"
#include "tests/browser/BrowserTestSupport.h"

namespace {

using Calls = std::vector<std::string>;

// The tests play the media engine's part: they call engineReady, engineEnded or engineFailed by
// hand and read the text log of commands that the controller sent in answer. Because one log grows
// through a whole test, a step is checked by noting its length first and comparing only what came
// after. The full-screen tests also advance the fixture's clock, so that presenting and dismissing
// have run before the checks.
class Players : public BrowserTest {
protected:
    static kit::RecordingMediaEngine& engine(kit::MediaPlayer& p) { return *kit::RecordingMediaEngine::of(p); }
    // Copies the tail of the log, so the result stays valid while the log grows. The start index
    // must not be greater than the log's size, which holds when it was read from the same player
    // earlier.
    static Calls since(kit::MediaPlayer& p, size_t from) {
        const auto& c = engine(p).calls();
        return Calls(c.begin() + long(from), c.end());
    }
};

TEST_F(Players, InlineGifLoopsWithTheCreationsMuteUntilStopped) {
    auto inline_ = QMBRVideoPlayerViewController::initWithMuted(true);
    inline_->setContentURL("https://video.example/a.mp4");
    auto player = inline_->player();
    ASSERT_TRUE(player);
    EXPECT_FALSE(inline_->videoIsPlaying()) << "starts only once ready";
    EXPECT_EQ(inline_->playerView()->videoFillMode(), kit::PlayerView::FillMode::AspectFill);

    player->engineReady();
    EXPECT_TRUE(inline_->videoIsPlaying());
    // The order matters: the mute is applied before play, so a muted clip makes no sound at its
    // start.
    EXPECT_EQ(since(*player, 0), (Calls{"load https://video.example/a.mp4", "muted 1", "play"}));

    // Each end goes back to the start and plays again, muted again.
    const size_t before = engine(*player).calls().size();
    player->engineEnded();
    player->engineEnded();
    EXPECT_EQ(since(*player, before), (Calls{"seek", "muted 1", "play", "seek", "muted 1", "play"}));
    EXPECT_TRUE(inline_->videoIsPlaying());

    // Stop blanks the picture and keeps the item; play resumes it where it was.
    inline_->stop();
    EXPECT_FALSE(inline_->videoIsPlaying());
    EXPECT_FALSE(inline_->playerView()->player());
    // Counted after the stop, so whatever the stop logged is left out of the comparison below.
    const size_t stopped = engine(*player).calls().size();
    inline_->play();
    EXPECT_TRUE(inline_->videoIsPlaying());
    EXPECT_EQ(inline_->playerView()->player(), player);
    EXPECT_EQ(since(*player, stopped), (Calls{"muted 1", "play"})) << "no new load, no seek";
}

TEST_F(Players, MuteLastsUntilTheNextLoopAndANewURLReplacesOnlyTheItem) {
    auto inline_ = QMBRVideoPlayerViewController::initWithMuted(false);
    inline_->setContentURL("https://video.example/a.mp4");
    auto player = inline_->player();
    player->engineReady();
    inline_->mute();
    EXPECT_TRUE(player->isMuted());
    player->engineEnded();
    // mute() changes just the player. The loop's restart applies the flag given at creation again,
    // here false, so the sound is back after one end.
    EXPECT_FALSE(player->isMuted()) << "the start applies the creation's flag";

    inline_->setContentURL("https://video.example/b.mp4");
    EXPECT_EQ(inline_->player(), player) << "the player is made once";
    // The new item waits for its own engineReady, although the old one was playing.
    EXPECT_FALSE(inline_->videoIsPlaying());
    EXPECT_EQ(engine(*player).calls().back(), "load https://video.example/b.mp4");

    // An item that cannot play leaves the view silent and empty.
    player->engineFailed();
    EXPECT_FALSE(inline_->videoIsPlaying());
    EXPECT_FALSE(player->currentFrame());
}

TEST_F(Players, FullScreenRepeatsWhileShownAndStopsAtTheEndOtherwise) {
    for (bool repeat : {true, false}) {
        SCOPED_TRACE(repeat ? "repeat" : "once");
        auto screen = QMBRAVVideoPlayerController::initWithUrl("https://video.example/gif.mp4", repeat);
        root->presentViewController(screen, false);
        clock.advance(0.5);
        auto player = screen->player();
        ASSERT_TRUE(player);
        // Checked before engineReady, unlike the inline player, which does not count as playing
        // until the item is ready.
        EXPECT_TRUE(player->isPlaying()) << "plays once it has appeared";
        player->engineReady();
        const size_t before = engine(*player).calls().size();
        player->engineEnded();
        if (repeat) {
            // Repeating loads the URL again where the inline player seeks, so another engineReady
            // has to come before playback is checked.
            EXPECT_EQ(since(*player, before), (Calls{"load https://video.example/gif.mp4"}));
            player->engineReady();
            EXPECT_TRUE(player->isPlaying());
        } else {
            EXPECT_TRUE(since(*player, before).empty());
            EXPECT_FALSE(player->isPlaying());
            EXPECT_EQ(screen->playPauseButton()->currentTitle(), "Play");
        }
        screen->dismissViewControllerAnimated(false);
        clock.advance(0.5);
        // Closed: nothing is queued any more.
        const size_t closed = engine(*player).calls().size();
        // With repeat on, this end would have logged another load if the closed screen were still
        // listening.
        player->engineEnded();
        EXPECT_EQ(engine(*player).calls().size(), closed);
    }
}

TEST_F(Players, TheVideoKindPresentsTheFullScreenPlayer) {
    auto shown = CorvanaScreenFactory::push(
        *root, "video", kit::Value(kit::Value::Dictionary{{"url", "https://video.example/v.mp4"}, {"repeat", true}}));
    auto player = std::dynamic_pointer_cast<QMBRAVVideoPlayerController>(shown);
    // The cast gives null for any other kind of screen, so the test stops here before using it.
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->repeats());
    EXPECT_EQ(root->presentedViewController(), shown);
}

}  // namespace
