/*
 * Shows a plain alert over the key window and drops further requests while one is up.
 * alertWithMessage builds the alert and sets m_shown; the OK button or the alert's disappearance
 * clears it again. g_lock covers creating and resetting the shared instance.
 */
#include "model/QMBRAlert.h"

#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "kit/foundation/Singletons.h"

namespace {
std::mutex g_lock;
std::shared_ptr<QMBRAlert> g_instance;
}  // namespace

QMBRAlert& QMBRAlert::instance() {
    std::lock_guard lock(g_lock);
    if (!g_instance) {
        g_instance = std::make_shared<QMBRAlert>();
        kit::singletons::registerReset("QMBRAlert", &QMBRAlert::resetInstance);
    }
    return *g_instance;
}

void QMBRAlert::resetInstance() {
    std::lock_guard lock(g_lock);
    g_instance.reset();
}

void QMBRAlert::alertWithMessage(const std::string& title, const std::string& message) {
    if (m_shown) return;
    auto window = kit::Application::sharedApplication().keyWindow();
    if (!window) return;
    auto alert = kit::AlertController::make(title, message, kit::AlertControllerStyle::Alert);
    std::weak_ptr<QMBRAlert> weakSelf = weak_from_this();
    std::weak_ptr<kit::AlertController> weakAlert = alert;
    // The alert holds this closure, so capturing the alert strongly would make a cycle that never
    // frees it.
    alert->addAction({"OK", kit::AlertActionStyle::Cancel, [weakSelf, weakAlert](const kit::AlertAction&) {
                          auto self = weakSelf.lock();
                          auto a = weakAlert.lock();
                          if (self && a) self->alertViewClickedButtonAtIndex(*a, 0);
                      }});
    // An alert taken away without an answer (its presenter dismissed, the window replaced) must
    // not keep every later alert from showing.
    alert->setOnDisappear([weakSelf, weakAlert] {
        auto self = weakSelf.lock();
        // The comparison keeps a late disappearance of an answered alert harmless: if a second one
        // is already up, m_alert points to that one and m_shown stays true.
        if (self && self->m_alert.lock() == weakAlert.lock()) self->m_shown = false;
    });
    // The state is set after success only, since a refused alert would leave m_shown stuck at
    // true.
    if (!window->presentOnTop(alert, true)) return;
    m_alert = alert;
    m_shown = true;
}

void QMBRAlert::alertViewClickedButtonAtIndex(kit::AlertController&, int64_t) { m_shown = false; }
