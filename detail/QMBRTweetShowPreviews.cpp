/*
 * Answers a press on the tweet header with a profile preview and, once that preview is chosen,
 * hands its controller to the screen's navigation controller; both steps lock the weakly held
 * screen first.
 */
#include "detail/QMBRTweetShowPreviews.h"

#include "detail/QMBRTweetShowViewController.h"
#include "kit/ui/ImageView.h"
#include "cells/QMBRPreviewScreens.h"

std::shared_ptr<kit::ViewController> QMBRTweetShowPreviews::previewingContextViewControllerForLocation(kit::PreviewingContext& context,
                                                                                                      kit::Point location) {
    auto screen = m_screen.lock();
    if (!screen || !screen->message()) return nullptr;
    auto avatar = screen->avatarView();
    auto header = context.sourceView();
    // A view's frame is in its superview's coordinates, so the location is comparable only while
    // the avatar sits directly in the header.
    if (!avatar || !header || avatar->superview() != header || !avatar->frame().contains(location)) return nullptr;
    return QMBRPreviewScreens::profilePreview(screen->message());
}

void QMBRTweetShowPreviews::previewingContextCommitViewController(kit::PreviewingContext&,
                                                                  const std::shared_ptr<kit::ViewController>& controller) {
    auto screen = m_screen.lock();
    if (auto* nav = screen ? screen->navigationController() : nullptr) QMBRPreviewScreens::commit(*nav, controller);
}
