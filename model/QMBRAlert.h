#pragma once
// The shared plain alert with one OK button. At most one of its alerts is on screen at a time, so
// a burst of failing requests shows one alert, not a stack.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kit {
class AlertController;
}

class QMBRAlert : public std::enable_shared_from_this<QMBRAlert> {
public:
    // Created on first use under a lock.
    static QMBRAlert& instance();
    // A fresh instance for the next call of instance() (tests).
    static void resetInstance();

    // Shows title and message with an "OK" button over whatever is on top of the key window, unless
    // one of these alerts is already showing. Nothing shows, and nothing is remembered, when there
    // is no window to show it in.
    void alertWithMessage(const std::string& title, const std::string& message);
    // The answer to the alert: whatever the button, the next alert may show.
    void alertViewClickedButtonAtIndex(kit::AlertController& alert, int64_t buttonIndex);

    bool isShown() const { return m_shown; }

private:
    bool m_shown = false;
    std::weak_ptr<kit::AlertController> m_alert;
};
