/*
 * Prepares profile previews and turns a chosen preview into a real screen. The type of the
 * controller decides how it is shown: video players are presented modally, while the known content
 * screens are first taken out of preview form and then pushed.
 */
#include "timelines/QMBRPreviewScreens.h"

#include "browser/QMBRAVVideoPlayerController.h"
#include "browser/QMBRReadabilityViewController.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRMessage.h"
#include "people/QMBRUserViewController.h"

namespace QMBRPreviewScreens {

std::shared_ptr<kit::ViewController> profilePreview(std::shared_ptr<QMBRMessage> message, std::string passedName) {
    auto profile = QMBRUserViewController::init();
    // The message and the name are set independently, so a caller may pass both; an empty name
    // leaves the profile's own value untouched.
    if (message) profile->setMessage(std::move(message));
    if (!passedName.empty()) profile->setPassedName(std::move(passedName));
    profile->setPeek(true);
    profile->setPreferredContentSize({0, kProfilePreviewHeight});
    return profile;
}

bool commit(kit::NavigationController& nav, const std::shared_ptr<kit::ViewController>& controller) {
    if (!controller) return false;
    if (std::dynamic_pointer_cast<QMBRAVVideoPlayerController>(controller)) {
        nav.presentViewController(controller, true);
        return true;
    }
    if (auto detail = std::dynamic_pointer_cast<QMBRTweetShowViewController>(controller)) {
        detail->loadPop();
    } else if (auto profile = std::dynamic_pointer_cast<QMBRUserViewController>(controller)) {
        profile->loadPop();
    } else if (auto browser = std::dynamic_pointer_cast<QMBRWebKitBrowserViewController>(controller)) {
        browser->loadPop();
    } else if (auto reader = std::dynamic_pointer_cast<QMBRReadabilityViewController>(controller)) {
        reader->loadPop();
    } else {
        // Returning here keeps an unknown controller off the stack, since the push below is
        // reached only after loadPop was called.
        return false;
    }
    nav.pushViewController(controller, true);
    return true;
}

}  // namespace QMBRPreviewScreens
