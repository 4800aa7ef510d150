#pragma once
// The running application: its windows and key window, the status-bar network activity flag, the
// idle timer, and the URLs it was asked to open (recorded, and answered from a scriptable list of
// schemes other applications handle).
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/ui/KeyCommand.h"

namespace kit {

class Window;

class Application {
public:
    static Application& sharedApplication();

    std::shared_ptr<Window> keyWindow() const { return m_keyWindow.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& window);
    std::vector<std::shared_ptr<Window>> windows() const;

    bool isNetworkActivityIndicatorVisible() const;
    void setNetworkActivityIndicatorVisible(bool visible);
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    int64_t applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int64_t n) { m_badge = n; }

    // Records the URL; true when its scheme is one the device can open (http, https, mailto, tel
    // and whatever tests add) and the handler, when there is one, says an application took it.
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;
    // What opens URLs for real (the desktop's handler, installed by the window host), answering
    // whether an application took the URL; without one URLs are only recorded.
    void setURLHandler(std::function<bool(const std::string&)> handler) { m_urlHandler = std::move(handler); }
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
    void addOpenableScheme(const std::string& scheme) { m_schemes.insert(scheme); }

    // A hardware key press, offered to the key window.
    bool sendKeyCommand(const std::string& input, uint32_t modifiers = KeyModifierNone);

    // Back to launch state (between tests).
    void reset();

private:
    Application();
    std::weak_ptr<Window> m_keyWindow;
    std::vector<std::weak_ptr<Window>> m_windows;
    bool m_idleTimerDisabled = false;
    bool m_statusBarHidden = false;
    int64_t m_badge = 0;
    std::vector<std::string> m_openedURLs;
    std::set<std::string> m_schemes;
    std::function<bool(const std::string&)> m_urlHandler;
};

}  // namespace kit
