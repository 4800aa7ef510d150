#pragma once
// The audio tweet recorder: Record/Stop and Play/Stop, the recording's format, a level meter, and
// Send or Cancel back to the compose screen. The clip is always "audioTweet.wav" in the temporary
// folder, so a later visit finds it and offers Play.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/ViewController.h"

namespace kit {
class AudioRecorder;
class Button;
class Label;
class MediaPlayer;
struct AudioFormat;
}  // namespace kit
class AQLevelMeter;

// Power in dB to a bar level (0 to 1): a 400-entry table over -80 dB to 0 dB.
class MeterTable {
public:
    static constexpr double kMinDecibels = -80;
    static constexpr int kTableSize = 400;
    MeterTable();
    double valueAt(double decibels) const;

private:
    std::vector<double> m_table;
};

// One bar per channel of lights: green, yellow near the top, red at the top; the peak light shows
// the loudest recent level. After the meter is detached the bars fall off and then stop.
class AQLevelMeter final : public kit::View {
public:
    static constexpr int kLights = 30;
    explicit AQLevelMeter(kit::Rect frame) : kit::View(frame) {}
    std::string className() const override { return "AQLevelMeter"; }
    // Sets the levels (0 to 1) of each channel from dB readings.
    void setPowers(const std::vector<double>& averageDb, const std::vector<double>& peakDb);
    // Lowers every bar by the fall-off of `seconds`; true while any bar still shows.
    bool fallOff(double seconds);
    const std::vector<double>& levels() const { return m_levels; }
    const std::vector<double>& peaks() const { return m_peaks; }
    void drawRect(kit::Context& context, kit::Rect rect) override;

private:
    MeterTable m_table;
    std::vector<double> m_levels{0};
    std::vector<double> m_peaks{0};
};

class SpeakHereViewController final : public kit::ViewController {
public:
    static constexpr const char* kPlaybackQueueStopped = "playbackQueueStopped";
    static constexpr const char* kPlaybackQueueResumed = "playbackQueueResumed";

    static std::shared_ptr<SpeakHereViewController> init();
    ~SpeakHereViewController() override;
    // Told whether a clip was recorded (Send) or not (Cancel).
    void setPostViewController(std::function<void(bool recorded)> done) { m_done = std::move(done); }

    void viewDidLoad() override;
    void record();
    void play();
    void stopRecord();
    void sendButtonPushed();
    void cancelButtonPushed();

    static std::string recordFilePath();
    // "(1 ch. lpcm @ 44100 Hz)".
    static std::string fileDescriptionForFormat(const kit::AudioFormat& format);

    const std::shared_ptr<kit::Button>& recordButton() const { return m_recordButton; }
    const std::shared_ptr<kit::Button>& playButton() const { return m_playButton; }
    const std::shared_ptr<kit::Label>& fileDescription() const { return m_fileDescription; }
    const std::shared_ptr<AQLevelMeter>& levelMeter() const { return m_meter; }
    bool isRecording() const;

private:
    void finishRecording();
    std::function<void(bool)> m_done;
    std::shared_ptr<kit::AudioRecorder> m_recorder;
    std::shared_ptr<kit::MediaPlayer> m_player;
    bool m_playing = false;
    std::shared_ptr<kit::Button> m_recordButton;
    std::shared_ptr<kit::Button> m_playButton;
    std::shared_ptr<kit::Label> m_fileDescription;
    std::shared_ptr<AQLevelMeter> m_meter;
};
