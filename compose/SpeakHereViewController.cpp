/*
 * Records a sound clip, plays it back and tells a callback whether there is one to send. Level
 * readings in dB go from the recorder through a lookup table and end as rows of lights in the
 * meter. Recording and playback work on one file and keep each other out by disabling the other's
 * button. The buttons, label and meter are made in viewDidLoad, so recording and playing need a
 * loaded view.
 */
#include "compose/SpeakHereViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "compose/QMBRMediaUploader.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/Font.h"
#include "kit/media/AudioRecorder.h"
#include "kit/media/MediaPlayer.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "model/QMBRColors.h"

// ---- MeterTable ----

MeterTable::MeterTable() : m_table(kTableSize) {
    // The step is -80 / 399, about -0.2 dB: entry 0 stands for 0 dB and the last entry for -80 dB.
    const double step = kMinDecibels / double(kTableSize - 1);
    const double minAmp = std::pow(10.0, kMinDecibels / 20.0);
    for (int i = 0; i < kTableSize; ++i) {
        const double amp = std::pow(10.0, step * i / 20.0);
        // The amplitude is rescaled so that 0 dB gives 1 and the bottom of the range 0, and the
        // square root lifts quiet sounds. At -20 dB the amplitude is 0.1, yet the level comes out
        // near 0.32.
        m_table[size_t(i)] = std::sqrt((amp - minAmp) / (1.0 - minAmp));
    }
}

double MeterTable::valueAt(double decibels) const {
    if (decibels < kMinDecibels) return 0;
    if (decibels >= 0) return 1;
    // Both decibel values are negative here, so the index grows as the sound gets quieter: -20 dB
    // gives int(99.75) = 99.
    const int index = int(decibels * double(kTableSize - 1) / kMinDecibels);
    return m_table[size_t(std::clamp(index, 0, kTableSize - 1))];
}

// ---- AQLevelMeter ----

void AQLevelMeter::setPowers(const std::vector<double>& averageDb, const std::vector<double>& peakDb) {
    // One or two bars: an empty reading still gives one dark bar, and a third channel is dropped.
    // drawRect divides by this count, so it must not become 0.
    const size_t channels = std::max<size_t>(1, std::min<size_t>(2, averageDb.size()));
    m_levels.assign(channels, 0);
    m_peaks.assign(channels, 0);
    for (size_t c = 0; c < channels && c < averageDb.size(); ++c) {
        m_levels[c] = m_table.valueAt(averageDb[c]);
        // A channel without a peak reading gets 0, for which drawRect lights no peak.
        m_peaks[c] = c < peakDb.size() ? m_table.valueAt(peakDb[c]) : 0;
    }
    setNeedsDisplay();
}

// Levels lose 0.8 a second and peaks 0.7, both stopping at 0. The result is taken from the peaks,
// the slower of the two.
bool AQLevelMeter::fallOff(double seconds) {
    double highest = 0;
    for (size_t c = 0; c < m_levels.size(); ++c) {
        m_levels[c] = std::max(0.0, m_levels[c] - 0.8 * seconds);
        m_peaks[c] = std::max(0.0, m_peaks[c] - 0.7 * seconds);
        highest = std::max(highest, m_peaks[c]);
    }
    setNeedsDisplay();
    return highest > 0;
}

void AQLevelMeter::drawRect(kit::Context& context, kit::Rect) {
    const kit::Rect b = bounds();
    const size_t bars = m_levels.size();
    const double breadth = b.height() / double(bars);
    const double length = b.width() / kLights;
    // The gap round a light shrinks with its length, so that narrow lights keep some area: 9 units
    // lose 1 on each side, 3 lose nothing.
    const double inset = length < 4 ? 0 : length < 8 ? 0.5 : 1;
    for (size_t c = 0; c < bars; ++c) {
        // A peak of 0.5 lights number 15; a peak of 1 would give 30, one past the end, and is held
        // at 29. -1 matches no light.
        const int peak = m_peaks[c] > 0 ? std::min(int(kLights * m_peaks[c]), kLights - 1) : -1;
        for (int i = 0; i < kLights; ++i) {
            const kit::Rect light(b.origin.x + length * i + inset, b.origin.y + breadth * double(c) + inset, length - 2 * inset,
                                  breadth - 2 * inset);
            context.fillRect(light, kit::Color::rgb(0, 0, 0, 0.6));
            const double upper = double(i + 1) / kLights;
            // With 30 lights this makes 18 green, 9 yellow and 3 red.
            kit::Color colour = upper <= 0.6 ? kit::Color::rgb(0, 1, 0) : upper <= 0.9 ? kit::Color::rgb(1, 1, 0)
                                                                                       : kit::Color::rgb(1, 0, 0);
            double intensity = i == peak ? 1 : std::clamp((m_levels[c] - double(i) / kLights) * kLights, 0.0, 1.0);
            // A light the level reaches only in part is drawn at full strength: level 0.51 gets
            // 0.3 into light 15, which then shows fully lit.
            if (intensity > 0 && i != peak) intensity = 1;
            if (intensity > 0) context.fillRect(light, kit::Color::rgb(colour.red(), colour.green(), colour.blue(), intensity));
        }
    }
}

// ---- SpeakHereViewController ----

std::shared_ptr<SpeakHereViewController> SpeakHereViewController::init() {
    return std::make_shared<SpeakHereViewController>();
}

SpeakHereViewController::~SpeakHereViewController() {
    // By now the weak pointers held by the recorder's handlers no longer lock, so a late level or
    // end report does nothing.
    if (m_recorder) m_recorder->stop();
}

// The path is the uploader's own, so the clip written here is the file it names.
std::string SpeakHereViewController::recordFilePath() { return QMBRMediaUploader::audioPath(); }

std::string SpeakHereViewController::fileDescriptionForFormat(const kit::AudioFormat& format) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%d ch. lpcm @ %g Hz)", format.channels, double(format.sampleRate));
    return buf;
}

bool SpeakHereViewController::isRecording() const { return m_recorder && m_recorder->isRunning(); }

void SpeakHereViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    setTitle("Audio Tweet");
    // The screen owns the buttons that keep these handlers; a strong pointer in them would hold
    // the screen alive for good.
    std::weak_ptr<SpeakHereViewController> weak = std::static_pointer_cast<SpeakHereViewController>(shared_from_this());
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Cancel, [weak](auto&) {
        if (auto self = weak.lock()) self->cancelButtonPushed();
    }));
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withTitle("Send", kit::BarButtonItemStyle::Done, [weak](auto&) {
        if (auto self = weak.lock()) self->sendButtonPushed();
    }));
    const auto& colors = QMBRColors::instance();
    view()->setBackgroundColor(colors.themeIsDark() ? colors.scrollViewBackground() : kit::Color::whiteColor());
    if (auto* nav = navigationController(); nav && nav->navigationBar()) colors.styleNavigationBar(*nav->navigationBar());
    const double w = view()->bounds().width();
    m_meter = std::make_shared<AQLevelMeter>(kit::Rect(20, 40, w - 40, 30));
    // The view is laid out to its final size later: the meter and the format line keep their margins.
    m_meter->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_meter->setBackgroundColor(kit::Color::rgb(0.39, 0.44, 0.57, 0.5));
    m_meter->setBorderColor(kit::Color::rgb(0.39, 0.44, 0.57, 0.5));
    view()->addSubview(m_meter);
    m_fileDescription = kit::Label::make(kit::Rect(20, 80, w - 40, 20));
    m_fileDescription->setFont(kit::Font::systemFont(13));
    m_fileDescription->setTextColor(kit::Color::grayColor());
    m_fileDescription->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    view()->addSubview(m_fileDescription);
    m_recordButton = kit::Button::make(kit::ButtonType::System, kit::Rect(20, 120, 120, 44));
    m_recordButton->setTitle("Record");
    m_recordButton->addTarget([weak](kit::Control&) { if (auto self = weak.lock()) self->record(); },
                              kit::ControlEventTouchUpInside);
    view()->addSubview(m_recordButton);
    m_playButton = kit::Button::make(kit::ButtonType::System, kit::Rect(160, 120, 120, 44));
    m_playButton->setTitle("Play");
    // Off while recording or with no clip: it must look off.
    m_playButton->setTitleColor(kit::Color::grayColor(), kit::ControlState::Disabled);
    m_playButton->addTarget([weak](kit::Control&) { if (auto self = weak.lock()) self->play(); },
                            kit::ControlEventTouchUpInside);
    view()->addSubview(m_playButton);
    // A clip from an earlier visit can be played at once.
    m_playButton->setEnabled(std::filesystem::exists(recordFilePath()));
}

// The one button both starts and stops: a press while the recorder runs goes to stopRecord.
void SpeakHereViewController::record() {
    if (isRecording()) return stopRecord();
    m_recorder = kit::AudioRecorder::make();
    std::weak_ptr<SpeakHereViewController> weak = std::static_pointer_cast<SpeakHereViewController>(shared_from_this());
    // Both handlers are in place before start, so an early reading or end is not missed.
    m_recorder->setLevelHandler([weak](const kit::AudioLevels& levels) {
        if (auto self = weak.lock()) self->m_meter->setPowers(levels.averageDb, levels.peakDb);
    });
    m_recorder->setEndHandler([weak](bool) {
        if (auto self = weak.lock()) self->finishRecording();
    });
    kit::paths::createDirectories(kit::paths::temporary());
    // A failed start leaves the buttons as they were, still offering Record.
    if (!m_recorder->start(recordFilePath())) return;
    m_playButton->setEnabled(false);
    m_recordButton->setTitle("Stop");
    m_fileDescription->setText(fileDescriptionForFormat(m_recorder->format()));
}

void SpeakHereViewController::stopRecord() {
    if (m_recorder) m_recorder->stop();
    // Called directly, so the buttons are right on return whether or not the end handler runs too;
    // a second pass sets the same titles and states.
    finishRecording();
}

void SpeakHereViewController::finishRecording() {
    if (m_recorder) m_fileDescription->setText(fileDescriptionForFormat(m_recorder->format()));
    // 1.25 seconds at 0.8 a second takes off 1.0, so even a full level drops to zero in one step.
    m_meter->fallOff(1.25);
    m_recordButton->setTitle("Record");
    m_playButton->setEnabled(std::filesystem::exists(recordFilePath()));
}

// Toggles like record(). Every way out of playback clears m_playing, restores both buttons and
// posts the stopped notification.
void SpeakHereViewController::play() {
    if (m_playing) {
        if (m_player) m_player->pause();
        m_playing = false;
        m_playButton->setTitle("Play");
        m_recordButton->setEnabled(true);
        kit::NotificationCenter::defaultCenter().post(kPlaybackQueueStopped);
        return;
    }
    if (!m_player) m_player = kit::MediaPlayer::make();
    std::weak_ptr<SpeakHereViewController> weak = std::static_pointer_cast<SpeakHereViewController>(shared_from_this());
    m_player->onPlayedToEnd = [weak] {
        auto self = weak.lock();
        // An end that arrives after Stop was pressed finds m_playing false, so the notification is
        // not posted twice.
        if (!self || !self->m_playing) return;
        self->m_playing = false;
        self->m_playButton->setTitle("Play");
        self->m_recordButton->setEnabled(true);
        kit::NotificationCenter::defaultCenter().post(kPlaybackQueueStopped);
    };
    // Loaded again for each play, because a new recording replaces the file under the same path.
    m_player->replaceCurrentItem("file://" + recordFilePath());
    m_player->play();
    m_playing = true;
    m_playButton->setTitle("Stop");
    m_recordButton->setEnabled(false);
    kit::NotificationCenter::defaultCenter().post(kPlaybackQueueResumed);
}

void SpeakHereViewController::sendButtonPushed() {
    if (isRecording()) stopRecord();
    // The callback is copied first, so nothing of the screen is read after it is dismissed.
    auto done = m_done;
    // Goes by the file on disk, so a clip from an earlier visit counts as recorded. Stopping comes
    // first, to end the writing.
    const bool recorded = std::filesystem::exists(recordFilePath());
    dismissViewControllerAnimated(true);
    if (done) done(recorded);
}

void SpeakHereViewController::cancelButtonPushed() {
    if (isRecording()) stopRecord();
    auto done = m_done;
    dismissViewControllerAnimated(true);
    if (done) done(false);
}
