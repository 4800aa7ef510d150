#pragma once
// The inline player of a tweet row: plays a video or GIF silently (or with sound) inside the row,
// filling its frame and looping for ever. The player is made once; a new URL only replaces its
// item. Every start applies the creation's muted flag again.
#include <memory>
#include <string>

#include "kit/media/MediaPlayer.h"
#include "kit/media/PlayerView.h"
#include "kit/ui/ViewController.h"

class QMBRVideoPlayerViewController : public kit::ViewController {
public:
    static std::shared_ptr<QMBRVideoPlayerViewController> initWithMuted(bool muted);

    // Copies the URL, clears isPlaying and prepares the video; it starts by itself once ready.
    void setContentURL(const std::string& url);
    const std::string& URL() const { return m_url; }
    // Puts the prepared item back when it was taken out, applies the muted flag and plays.
    void play();
    // Pauses and takes the item out of the player: the picture goes blank.
    void stop();
    // Silences the player until the next start.
    void mute();
    bool videoIsPlaying() const { return m_isPlaying; }
    void setRepeatMode(bool) {}  // the inline player always loops

    bool muted() const { return m_muted; }
    std::shared_ptr<kit::MediaPlayer> player() const { return m_player; }
    std::shared_ptr<kit::PlayerView> playerView() const { return m_playerView; }

    void loadView() override;

private:
    void readyToPlay();
    void playedToEnd();
    void start();

    std::string m_url;
    std::shared_ptr<kit::MediaPlayer> m_player;
    std::shared_ptr<kit::PlayerView> m_playerView;
    bool m_muted = false;
    bool m_isPlaying = false;
    bool m_itemInPlayer = false;
};
