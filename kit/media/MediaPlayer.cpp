/*
 * Passes a player's requests to its engine and the engine's reports to the owner's callbacks. Each
 * player gets its engine once, in make, so a later change of the process-wide factory leaves
 * existing players alone. Reports store the new status, playing flag or frame before calling out,
 * so a callback reads the new state.
 */
#include "kit/media/MediaPlayer.h"

#include <mutex>

namespace kit {

namespace {
std::mutex g_factoryLock;
MediaPlayer::EngineFactory& factory() {
    static MediaPlayer::EngineFactory f;
    return f;
}
}  // namespace

std::shared_ptr<MediaPlayer> MediaPlayer::make() {
    auto player = std::shared_ptr<MediaPlayer>(new MediaPlayer());
    MediaPlayer::EngineFactory f;
    {
        std::lock_guard lock(g_factoryLock);
        f = factory();
    }
    // While the factory runs, m_engine is still null, so the factory must not call play, load an
    // item or the like on the player.
    player->m_engine = f ? f(*player) : nullptr;
    if (!player->m_engine) player->m_engine = std::make_unique<RecordingMediaEngine>(*player);
    return player;
}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::setEngineFactory(EngineFactory f) {
    std::lock_guard lock(g_factoryLock);
    factory() = std::move(f);
}

void MediaPlayer::replaceCurrentItem(const std::string& url) {
    m_url = url;
    m_status = Status::Unknown;
    m_frame.reset();
    m_playing = false;
    m_engine->load(url);
}

void MediaPlayer::play() {
    m_playing = true;
    m_engine->play();
}

void MediaPlayer::pause() {
    m_playing = false;
    m_engine->pause();
}

void MediaPlayer::seekToStart() { m_engine->seekToStart(); }

void MediaPlayer::setMuted(bool muted) {
    m_muted = muted;
    m_engine->setMuted(muted);
}

void MediaPlayer::setFrameTarget(FrameTarget target) {
    // Empty boxes all become the default target, so {0, 5, true} on a new player counts as no
    // change.
    if (target.empty()) target = {};
    if (target == m_frameTarget) return;
    m_frameTarget = target;
    m_engine->setFrameTarget(target);
}

void MediaPlayer::engineReady() {
    // Keeps the player alive if the callback drops the owner's last reference.
    auto keep = shared_from_this();
    m_status = Status::ReadyToPlay;
    if (onReadyToPlay) onReadyToPlay();
}

void MediaPlayer::engineEnded() {
    auto keep = shared_from_this();
    m_playing = false;
    if (onPlayedToEnd) onPlayedToEnd();
}

void MediaPlayer::engineFailed() {
    auto keep = shared_from_this();
    m_status = Status::Failed;
    m_playing = false;
    if (onFailed) onFailed();
}

void MediaPlayer::engineFrame(std::shared_ptr<Image> frame) {
    m_frame = std::move(frame);
    if (onFrame) onFrame();
}

}  // namespace kit
