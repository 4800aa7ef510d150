#include "detail/QMBRTweetShowPreviews.h"

#include "detail/QMBRTweetShowViewController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "people/QMBRUserViewController.h"

std::shared_ptr<kit::ViewController> QMBRTweetShowPreviews::previewingContextViewControllerForLocation(kit::PreviewingContext& context,
                                                                                                      kit::Point location) {
    auto screen = m_screen.lock();
    if (!screen || !screen->message()) return nullptr;
    auto avatar = screen->avatarView();
    auto header = context.sourceView();
    if (!avatar || !header || avatar->superview() != header || !avatar->frame().contains(location)) return nullptr;
    auto profile = QMBRUserViewController::init();
    profile->setMessage(screen->message());
    profile->setPeek(true);
    profile->setPreferredContentSize({0, kProfilePreviewHeight});
    return profile;
}

void QMBRTweetShowPreviews::previewingContextCommitViewController(kit::PreviewingContext&,
                                                                  const std::shared_ptr<kit::ViewController>& controller) {
    auto screen = m_screen.lock();
    auto profile = std::dynamic_pointer_cast<QMBRUserViewController>(controller);
    auto* nav = screen ? screen->navigationController() : nullptr;
    if (!profile || !nav) return;
    profile->setPeek(false);
    profile->loadPop();
    nav->pushViewController(profile, true);
}
