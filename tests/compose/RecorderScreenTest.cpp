// The audio recorder screen while it records, drawn in the light and dark themes: the record button
// turns into Stop, Play is off, the format line names the clip's format, and the meter fits the
// screen and follows the levels the recorder reports. The pictures are kept for people to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "compose/SpeakHereViewController.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/CairoContext.h"
#include "kit/media/AudioRecorder.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRColors.h"
#include "tests/support/TempHome.h"

namespace {

TEST(RecorderScreen, RecordingShowsStopTheFormatAndTheLevelsInBothThemes) {
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::StandInAudioRecorder> recorder;
    kit::AudioRecorder::setMaker([&] {
        recorder = std::make_shared<kit::StandInAudioRecorder>();
        return recorder;
    });
    for (int64_t theme : {QMBRColors::Light, QMBRColors::Dark}) {
        kit::UserDefaults::standardUserDefaults().setInteger(theme, QMBRColors::kThemeUseKey);
        QMBRColors::resetInstance();
        auto window = kit::Window::make(kit::Rect(0, 0, 540, 620));
        auto screen = SpeakHereViewController::init();
        window->setRootViewController(kit::NavigationController::initWithRootViewController(screen));
        window->makeKeyAndVisible();
        kit::RunLoop::main().runUntilIdle();

        screen->record();
        ASSERT_TRUE(recorder);
        ASSERT_TRUE(screen->isRecording());
        EXPECT_EQ(screen->recordButton()->titleForState(kit::ControlState::Normal), "Stop");
        EXPECT_EQ(screen->fileDescription()->text(), "(1 ch. lpcm @ 44100 Hz)");
        recorder->reportLevels({{-12}, {-3}});
        kit::RunLoop::main().runUntilIdle();
        ASSERT_EQ(screen->levelMeter()->levels().size(), 1u);
        EXPECT_GT(screen->levelMeter()->levels()[0], 0.5);
        EXPECT_GT(screen->levelMeter()->peaks()[0], screen->levelMeter()->levels()[0]);

        // The meter fits the screen it is on, whatever size the view had when it was built.
        const kit::Rect meter = screen->levelMeter()->frame();
        EXPECT_LE(meter.origin.x + meter.width(), screen->view()->bounds().width());
        EXPECT_FALSE(screen->playButton()->isEnabled());

        kit::CairoContext ctx(540, 620);
        window->layoutIfNeeded();
        window->display(ctx);
        const char* dir = std::getenv("CORVANA_SCREENSHOTS");
        const auto folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(ctx.writePNG((folder / (theme == QMBRColors::Light ? "recorder-light.png" : "recorder-dark.png")).string()));
        screen->stopRecord();
        EXPECT_FALSE(screen->isRecording());
    }
    kit::AudioRecorder::setMaker({});
    QMBRColors::resetInstance();
}

}  // namespace
