#pragma once
// The audio recorder on GStreamer: a source (the default microphone, or any source description
// such as "audiotestsrc num-buffers=20") through a level element into a WAVE file of 16-bit
// little-endian PCM. The pipeline's level messages and its end are read on a thread of the
// recorder's own and handed to the main run loop.
#include <memory>
#include <string>

#include "kit/media/AudioRecorder.h"

namespace kit::host {

class GStreamerRecorder final : public AudioRecorder, public std::enable_shared_from_this<GStreamerRecorder> {
public:
    // `source`: a GStreamer source description; empty for the default input device.
    static std::shared_ptr<GStreamerRecorder> make(std::string source = {});
    ~GStreamerRecorder() override;

    bool start(const std::string& path) override;
    void stop() override;
    AudioFormat format() const override { return {m_sampleRate, m_channels, 16}; }

private:
    explicit GStreamerRecorder(std::string source) : m_source(std::move(source)) {}
    struct State;
    void stopPipeline(bool sendEos);

    std::string m_source;
    int m_sampleRate = 44100;
    int m_channels = 1;
    std::shared_ptr<State> m_state;
};

// Makes every kit::AudioRecorder a GStreamer one from now on.
void installGStreamerRecorder();

}  // namespace kit::host
