/*
 * Plays one video from a URL and keeps the play/pause title in step with the player. Loading the
 * view builds the player and its controls, appearing starts playback, and disappearing pauses it.
 * When repeating, the end handler sets m_queuedAgain and loads the URL again, and the ready
 * handler uses up that flag to start the new item. The title also reads the flag, so it stays on
 * "Pause" between two rounds.
 */
#include "browser/QMBRAVVideoPlayerController.h"

#include "kit/ui/Button.h"

std::shared_ptr<QMBRAVVideoPlayerController> QMBRAVVideoPlayerController::initWithUrl(const std::string& url, bool repeat) {
    auto controller = std::make_shared<QMBRAVVideoPlayerController>();
    controller->m_url = url;
    controller->m_repeat = repeat;
    return controller;
}

void QMBRAVVideoPlayerController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(kit::Color::blackColor());
    m_player = kit::MediaPlayer::make();
    m_playerView = kit::PlayerView::make(root->bounds());
    m_playerView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_playerView->setPlayer(m_player);
    root->addSubview(m_playerView);
    m_player->replaceCurrentItem(m_url);

    // The handlers hold the controller weakly because it owns the player and button that store
    // them; a strong capture would be a cycle.
    std::weak_ptr<QMBRAVVideoPlayerController> weak = std::static_pointer_cast<QMBRAVVideoPlayerController>(shared_from_this());
    auto done = kit::Button::make(kit::ButtonType::System, kit::Rect(12, 12, 64, 32));
    done->setTitle("Done");
    done->setTitleColor(kit::Color::whiteColor());
    done->addTarget([weak](kit::Control&) { if (auto s = weak.lock()) s->dismissViewControllerAnimated(true); },
                    kit::ControlEventTouchUpInside);
    root->addSubview(done);
    // Centred, with its bottom edge 16 points above the view's (56 - 40); the flexible margins
    // keep it there on resize.
    m_playPause = kit::Button::make(kit::ButtonType::System,
                                    kit::Rect(root->bounds().width() / 2 - 40, root->bounds().height() - 56, 80, 40));
    m_playPause->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin |
                                     kit::AutoresizingFlexibleTopMargin);
    m_playPause->setTitleColor(kit::Color::whiteColor());
    m_playPause->addTarget([weak](kit::Control&) { if (auto s = weak.lock()) s->togglePlayback(); },
                           kit::ControlEventTouchUpInside);
    root->addSubview(m_playPause);
    // A new item plays as soon as it is ready when the screen asked for playback.
    m_player->onReadyToPlay = [weak] {
        auto s = weak.lock();
        // The first item arrives with the flag unset, so it is started by viewDidAppear and not
        // here.
        if (s && s->m_queuedAgain) {
            s->m_queuedAgain = false;
            s->m_player->play();
            s->updateControls();
        }
    };
    m_player->onPlayedToEnd = [weak] { if (auto s = weak.lock()) s->updateControls(); };
    updateControls();
}

void QMBRAVVideoPlayerController::viewDidAppear(bool animated) {
    kit::ViewController::viewDidAppear(animated);
    m_player->play();
    if (m_repeat) {
        std::weak_ptr<QMBRAVVideoPlayerController> weak =
            std::static_pointer_cast<QMBRAVVideoPlayerController>(shared_from_this());
        // Takes the place of the end handler from viewDidLoad, which only refreshes the title.
        m_player->onPlayedToEnd = [weak] {
            auto s = weak.lock();
            if (!s) return;
            // The same video again, for as long as the screen is shown.
            s->m_queuedAgain = true;
            s->m_player->replaceCurrentItem(s->m_url);
            s->updateControls();
        };
    }
    updateControls();
}

void QMBRAVVideoPlayerController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    std::weak_ptr<QMBRAVVideoPlayerController> weak = std::static_pointer_cast<QMBRAVVideoPlayerController>(shared_from_this());
    // Puts the plain end handler back, so an end reached after leaving queues nothing;
    // viewDidAppear installs the repeating one again.
    m_player->onPlayedToEnd = [weak] { if (auto s = weak.lock()) s->updateControls(); };
    // Without this, an item still loading would start playing once ready, although the screen has
    // gone.
    m_queuedAgain = false;
    m_player->pause();
}

void QMBRAVVideoPlayerController::togglePlayback() {
    if (m_player->isPlaying()) {
        m_player->pause();
    } else {
        m_player->play();
    }
    updateControls();
}

void QMBRAVVideoPlayerController::updateControls() {
    // The button is created after the player, so a non-null button also means m_player can be
    // used.
    if (m_playPause) m_playPause->setTitle(m_player->isPlaying() || m_queuedAgain ? "Pause" : "Play");
}

std::vector<kit::KeyCommand> QMBRAVVideoPlayerController::keyCommands() {
    std::weak_ptr<QMBRAVVideoPlayerController> weak = std::static_pointer_cast<QMBRAVVideoPlayerController>(shared_from_this());
    return {
        {" ", kit::KeyModifierNone, "Play/Pause", [weak] { if (auto s = weak.lock()) s->togglePlayback(); }},
        {kit::kKeyInputEscape, kit::KeyModifierNone, "Close", [weak] { if (auto s = weak.lock()) s->dismissViewControllerAnimated(true); }},
    };
}
