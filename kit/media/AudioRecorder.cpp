#include "kit/media/AudioRecorder.h"

#include <mutex>

namespace kit {

namespace {
std::mutex g_lock;
AudioRecorder::Maker& maker() {
    static AudioRecorder::Maker m;
    return m;
}
}  // namespace

std::shared_ptr<AudioRecorder> AudioRecorder::make() {
    Maker m;
    {
        // Only the copy needs the lock; the maker runs after it is released.
        std::lock_guard lock(g_lock);
        m = maker();
    }
    if (m) {
        if (auto recorder = m()) return recorder;
    }
    return std::make_shared<StandInAudioRecorder>();
}

void AudioRecorder::setMaker(Maker m) {
    std::lock_guard lock(g_lock);
    maker() = std::move(m);
}

bool StandInAudioRecorder::start(const std::string& path) {
    m_path = path;
    m_running = true;
    return true;
}

}  // namespace kit
