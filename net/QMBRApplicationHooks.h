#pragma once
// What the service clients ask of the application shell, which implements this and installs it at
// launch: the toast messages every subsystem shows, and the idle timer that lets the screen lock.
// Until the shell installs one (and in tests that install none) nothing is shown or changed.
#include <memory>
#include <optional>
#include <string>

class QMBRApplicationHooks {
public:
    virtual ~QMBRApplicationHooks() = default;

    // Toasts: a title and a detail; an info toast may have no detail.
    virtual void showError(const std::string& title, const std::string& detail) = 0;
    virtual void showSuccess(const std::string& title, const std::string& detail) = 0;
    virtual void showInfo(const std::string& title, const std::optional<std::string>& detail) = 0;
    // true: the screen stays on (the idle timer is off).
    virtual void setIdleTimerDisabled(bool disabled) = 0;

    // The installed hooks, or null. Main thread only.
    static std::shared_ptr<QMBRApplicationHooks> shared();
    // Installs (or with null removes) the hooks.
    static void setShared(std::shared_ptr<QMBRApplicationHooks> hooks);
};
