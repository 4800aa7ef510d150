#pragma once
// The full-screen player: the video fitted on black with Done and play/pause controls; plays when it
// has appeared and, made with repeat, queues the same video again at every end while it is shown.
#include <memory>
#include <string>

#include "cells/QMBRPreviewable.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/PlayerView.h"
#include "kit/ui/ViewController.h"

namespace kit {
class Button;
}

class QMBRAVVideoPlayerController : public kit::ViewController, public QMBRPreviewable {
public:
    static std::shared_ptr<QMBRAVVideoPlayerController> initWithUrl(const std::string& url, bool repeat);
    const std::string& url() const { return m_url; }
    bool repeats() const { return m_repeat; }
    std::shared_ptr<kit::MediaPlayer> player() const { return m_player; }
    std::shared_ptr<kit::Button> playPauseButton() const { return m_playPause; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::vector<kit::KeyCommand> keyCommands() override;
    void togglePlayback();

    // Previewed, the player is already what it shows when chosen; it covers everything, so it is
    // presented rather than pushed.
    void loadPop() override {}
    bool presentsWhenChosen() const override { return true; }

private:
    void updateControls();
    std::string m_url;
    bool m_repeat = false;
    bool m_queuedAgain = false;
    std::shared_ptr<kit::MediaPlayer> m_player;
    std::shared_ptr<kit::PlayerView> m_playerView;
    std::shared_ptr<kit::Button> m_playPause;
};
