/*
 * Plays one video in a loop inside a player view that fills the controller's view. setContentURL
 * makes the player on first use and loads the address; playback then starts by itself when the
 * player reports ready, and starts over at the end. stop and play detach and reattach the player.
 */
#include "cells/QMBRVideoPlayerViewController.h"

std::shared_ptr<QMBRVideoPlayerViewController> QMBRVideoPlayerViewController::initWithMuted(bool muted) {
    auto controller = std::make_shared<QMBRVideoPlayerViewController>();
    controller->m_muted = muted;
    return controller;
}

void QMBRVideoPlayerViewController::loadView() {
    m_playerView = kit::PlayerView::make();
    m_playerView->setBackgroundColor(kit::Color::blackColor());
    setView(m_playerView);
}

void QMBRVideoPlayerViewController::setContentURL(const std::string& url) {
    m_url = url;
    m_isPlaying = false;
    // Called so that loadView has made m_playerView, which is used below.
    view();
    // The controller owns the player and the player owns these callbacks, so a strong pointer in
    // them would keep both alive for good.
    std::weak_ptr<QMBRVideoPlayerViewController> weak =
        std::static_pointer_cast<QMBRVideoPlayerViewController>(shared_from_this());
    if (!m_player) {
        m_player = kit::MediaPlayer::make();
        m_player->onReadyToPlay = [weak] { if (auto s = weak.lock()) s->readyToPlay(); };
        m_player->onPlayedToEnd = [weak] { if (auto s = weak.lock()) s->playedToEnd(); };
        // A video that cannot be loaded or played leaves the view empty and silent.
        m_player->onFailed = nullptr;
        m_playerView->setPlayer(m_player);
        m_playerView->setVideoFillMode(kit::PlayerView::FillMode::AspectFill);
    }
    m_player->replaceCurrentItem(url);
    m_itemInPlayer = true;
}

// Needs m_player to exist: play checks for it, and the other callers run from the player's own
// callbacks.
void QMBRVideoPlayerViewController::start() {
    m_player->setMuted(m_muted);
    m_isPlaying = true;
    m_player->play();
}

void QMBRVideoPlayerViewController::readyToPlay() { start(); }

void QMBRVideoPlayerViewController::playedToEnd() {
    m_player->seekToStart();
    start();
}

void QMBRVideoPlayerViewController::play() {
    if (!m_player) return;
    if (!m_itemInPlayer) {
        // The item keeps its place: it goes back where it was taken out.
        m_playerView->setPlayer(m_player);
        m_itemInPlayer = true;
    }
    start();
}

void QMBRVideoPlayerViewController::stop() {
    if (!m_player) return;
    m_player->pause();
    m_isPlaying = false;
    // Takes the player off the view but keeps it and its item, which lets play resume from the
    // same place.
    m_playerView->setPlayer(nullptr);
    m_itemInPlayer = false;
}

void QMBRVideoPlayerViewController::mute() {
    if (m_player) m_player->setMuted(true);
}
