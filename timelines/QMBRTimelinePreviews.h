#pragma once
// Press previews of a timeline's rows: what a deep press on a row previews, by the part of the row
// pressed (the avatar: the author's profile; the quoted tweet: its detail; a photo tile: the page
// of the photo; a GIF or video tile: the player; a link in the text: its page or, for a mention,
// the profile; anywhere else: the tweet's detail), and showing the chosen preview for real.
#include <memory>

#include "kit/ui/PreviewingContext.h"

class QMBRTimelineViewController;

class QMBRTimelinePreviews final : public kit::PreviewingDelegate {
public:
    explicit QMBRTimelinePreviews(std::weak_ptr<QMBRTimelineViewController> screen) : m_screen(std::move(screen)) {}

    std::shared_ptr<kit::ViewController> previewingContextViewControllerForLocation(kit::PreviewingContext& context,
                                                                                  kit::Point location) override;
    void previewingContextCommitViewController(kit::PreviewingContext& context,
                                               const std::shared_ptr<kit::ViewController>& controller) override;

private:
    std::weak_ptr<QMBRTimelineViewController> m_screen;
};
