/*
 * Builds a profile preview through the screen factory and shows a chosen preview for real. Both
 * work on the general controller type, and commit() finds out by a cast whether a screen can be
 * previewed.
 */
#include "cells/QMBRPreviewScreens.h"

#include "cells/QMBRPreviewable.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRMessage.h"
#include "services/CorvanaScreenFactory.h"

namespace QMBRPreviewScreens {

std::shared_ptr<kit::ViewController> profilePreview(std::shared_ptr<QMBRMessage> message, std::string passedName) {
    kit::Value::Dictionary params;
    if (message) params["message"] = kit::Value::object(std::move(message));
    if (!passedName.empty()) params["screen_name"] = kit::Value(std::move(passedName));
    return CorvanaScreenFactory::make("profile.preview", kit::Value(std::move(params)));
}

bool commit(kit::NavigationController& nav, const std::shared_ptr<kit::ViewController>& controller) {
    auto previewable = std::dynamic_pointer_cast<QMBRPreviewable>(controller);
    if (!previewable) return false;
    if (previewable->presentsWhenChosen()) {
        nav.presentViewController(controller, true);
        return true;
    }
    // The preview form has to be left before the push, so the screen arrives in its full form.
    previewable->loadPop();
    nav.pushViewController(controller, true);
    return true;
}

}  // namespace QMBRPreviewScreens
