#include "kit/system/NowPlaying.h"

#include <mutex>

namespace kit {

namespace {
std::mutex& sourceLock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<NowPlayingSource>& installed() {
    static std::shared_ptr<NowPlayingSource> source;
    return source;
}
}  // namespace

std::shared_ptr<NowPlayingSource> NowPlayingSource::shared() {
    std::lock_guard guard(sourceLock());
    if (!installed()) installed() = std::make_shared<ScriptedNowPlaying>();
    return installed();
}

void NowPlayingSource::setShared(std::shared_ptr<NowPlayingSource> source) {
    std::lock_guard guard(sourceLock());
    installed() = std::move(source);
}

}  // namespace kit
