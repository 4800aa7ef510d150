#pragma once
// kit::NowPlayingSource over the desktop's media players: every MPRIS player on the session bus
// (a name under "org.mpris.MediaPlayer2.") is asked for its playback status and metadata, in the
// bus's order; the first that is playing answers, else the first that is paused. No bus, no player
// or a player that does not answer within a second counts as nothing playing.
//
// The replies arrive through GLib's main context, which the app's main run loop drives, so the
// answer comes on the main thread.
#include <memory>
#include <string>

#include "kit/system/NowPlaying.h"

namespace kit::host {

class MprisNowPlaying : public NowPlayingSource {
public:
    // busAddress empty: the session bus; tests hand a private bus's address.
    explicit MprisNowPlaying(std::string busAddress = {}) : m_busAddress(std::move(busAddress)) {}
    void currentItem(Answer answer) override;

private:
    std::string m_busAddress;
};

// Installs the MPRIS source as kit::NowPlayingSource::shared().
void installMprisNowPlaying();

}  // namespace kit::host
