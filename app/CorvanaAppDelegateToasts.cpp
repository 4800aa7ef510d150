/*
 * Tells the user about results through short toasts and plain alerts. The error, success and info
 * methods each choose a colour, icon, glyph and duration and pass them to presentToast, which
 * shows the toast and announces the same words for accessibility. Errors and successes then add a
 * haptic, while info stays without one. showAlert takes a separate path and presents a dialog from
 * the view controller hierarchy.
 */
#include "app/CorvanaAppDelegate.h"
#include "kit/components/AccessibilityAnnouncer.h"
#include "kit/components/HapticFeedback.h"
#include "kit/components/Toast.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace {
// The haptic engine arrived with system 10; the user can turn it off.
void playHaptic(kit::HapticFeedback::Type type) {
    if (kit::DeviceInfo::current().systemVersionNumber() < 10) return;
    if (!kit::UserDefaults::standardUserDefaults().boolForKey("hapticFeedback")) return;
    kit::HapticFeedback::notificationOccurred(type);
}
}  // namespace

void CorvanaAppDelegate::presentToast(const std::string& title, const std::string& message, kit::Color background,
                                      const char* icon, const char* glyph, double duration) {
    kit::ToastContent content;
    content.title = title;
    content.message = message;
    content.background = background;
    content.icon = kit::imageNamed(icon);
    content.glyph = glyph;
    content.duration = duration;
    kit::Toast::shared().show(std::move(content));
    // The title "Retweet" with the message "Retweet successful" is spoken as "Retweet: Retweet
    // successful".
    std::string spoken = title;
    spoken.append(": ").append(message);
    kit::AccessibilityAnnouncer::postAnnouncement(spoken);
}

void CorvanaAppDelegate::showError(const std::string& title, const std::string& detail) {
    // A fetch in the background has nobody looking at the screen; its failures stay quiet.
    if (m_backgroundTask) {
        ++m_suppressedErrors;  // the background fetch reads this as a failed request
        return;
    }
    presentToast(title, detail, errorColor(), kErrorIcon, "!", kToastDuration);
    playHaptic(kit::HapticFeedback::Type::Error);
}

void CorvanaAppDelegate::showSuccess(const std::string& title, const std::optional<std::string>& detail) {
    showSuccess(title, detail, kit::Toast::kDefaultDuration);
}

void CorvanaAppDelegate::showSuccess(const std::string& title, const std::optional<std::string>& detail,
                                     double delay) {
    // An absent detail is replaced by the title, which then shows in both places; a detail that is
    // present but empty is kept empty.
    presentToast(title, detail.value_or(title), successColor(), kSuccessIcon, "\u2713", delay);
    playHaptic(kit::HapticFeedback::Type::Success);
}

void CorvanaAppDelegate::showInfo(const std::string& title, const std::optional<std::string>& detail) {
    showInfo(title, detail, kToastDuration);
}

void CorvanaAppDelegate::showInfo(const std::string& title, const std::optional<std::string>& detail, double delay) {
    presentToast(title, detail.value_or(title), infoColor(), kInfoIcon, "i", delay);
}

void CorvanaAppDelegate::sendMessage(const std::string& text) { showInfo(text, text); }

// Climbs from the root to the last controller in the chain of presented ones, so the alert appears
// over whatever is already up. Without a key window or a root controller the alert is dropped
// silently.
void CorvanaAppDelegate::showAlert(const std::string& title, const std::string& message) {
    auto window = kit::Application::sharedApplication().keyWindow();
    if (!window) return;
    auto presenter = window->rootViewController();
    if (!presenter) return;
    while (auto above = presenter->presentedViewController()) presenter = above;
    auto alert = kit::AlertController::make(title, message, kit::AlertControllerStyle::Alert);
    // The empty handler means that pressing OK runs no code of the delegate's.
    alert->addAction(kit::AlertAction{"OK", kit::AlertActionStyle::Cancel, {}});
    presenter->presentViewController(alert, true);
}
