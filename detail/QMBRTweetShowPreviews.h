#pragma once
// The press preview of the tweet detail's header: a deep press on the author's avatar previews the
// author's profile; choosing the preview pushes the finished profile.
#include <memory>

#include "kit/ui/PreviewingContext.h"

class QMBRTweetShowViewController;

class QMBRTweetShowPreviews final : public kit::PreviewingDelegate {
public:
    explicit QMBRTweetShowPreviews(std::weak_ptr<QMBRTweetShowViewController> screen) : m_screen(std::move(screen)) {}

    std::shared_ptr<kit::ViewController> previewingContextViewControllerForLocation(kit::PreviewingContext& context,
                                                                                  kit::Point location) override;
    void previewingContextCommitViewController(kit::PreviewingContext& context,
                                               const std::shared_ptr<kit::ViewController>& controller) override;

private:
    std::weak_ptr<QMBRTweetShowViewController> m_screen;
};
