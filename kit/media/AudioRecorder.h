#pragma once
// Recording sound into a WAVE file (16-bit little-endian PCM) with a level meter: the average and
// peak power of each channel in dB, reported on the main thread while recording. What records is
// chosen once for the process: GStreamer in the app (installed by the window host), a stand-in
// everywhere else that writes nothing and lets tests report levels and ends.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

struct AudioLevels {
    std::vector<double> averageDb;  // one per channel
    std::vector<double> peakDb;
};

struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerChannel = 16;
};

class AudioRecorder {
public:
    using Maker = std::function<std::shared_ptr<AudioRecorder>()>;
    virtual ~AudioRecorder() = default;

    static std::shared_ptr<AudioRecorder> make();
    static void setMaker(Maker maker);

    // Starts recording into `path` (an existing file is replaced); false when it cannot start.
    virtual bool start(const std::string& path) = 0;
    // Stops and closes the file; what was recorded stays.
    virtual void stop() = 0;
    virtual AudioFormat format() const = 0;
    // Read on the main thread while the recording thread sets it.
    bool isRunning() const { return m_running.load(); }

    void setLevelHandler(std::function<void(const AudioLevels&)> handler) { m_levels = std::move(handler); }
    // Called once when the recording ends by itself (the source ran out or failed).
    void setEndHandler(std::function<void(bool failed)> handler) { m_end = std::move(handler); }

protected:
    std::atomic<bool> m_running{false};
    std::function<void(const AudioLevels&)> m_levels;
    std::function<void(bool)> m_end;
};

// The stand-in: records nothing; tests report levels and ends through it.
class StandInAudioRecorder : public AudioRecorder {
public:
    bool start(const std::string& path) override;
    void stop() override { m_running = false; }
    AudioFormat format() const override { return {44100, 1, 16}; }
    const std::string& path() const { return m_path; }
    void reportLevels(const AudioLevels& levels) {
        if (m_levels) m_levels(levels);
    }
    void reportEnd(bool failed) {
        m_running = false;
        if (m_end) m_end(failed);
    }

private:
    std::string m_path;
};

}  // namespace kit
