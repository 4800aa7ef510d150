/*
 * Keeps the one application object, which refers to its windows weakly and so never keeps one
 * alive. Opening a URL reduces it to its scheme, looks that up in a set seeded from the defaults,
 * and only then asks the handler. The network flag is held by networkActivity rather than here, so
 * reset() has to clear it separately from the fields.
 */
#include "kit/ui/Application.h"

#include <algorithm>

#include "kit/system/NetworkActivity.h"
#include "kit/ui/Window.h"
#include "kit/foundation/Singletons.h"

namespace kit {

namespace {
const std::set<std::string> kDefaultSchemes = {"http", "https", "mailto", "tel", "sms"};

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string s = url.substr(0, colon);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}
}  // namespace

Application::Application() : m_schemes(kDefaultSchemes) {}

Application& Application::sharedApplication() {
    static Application app;
    // A static local is initialised once, so the reset is registered on the first call only; the
    // comma expression supplies a value to store.
    static const bool registered = (singletons::registerReset("kit::Application", [] { app.reset(); }), true);
    (void)registered;
    return app;
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
    m_keyWindow = window;
    // Dead entries go first, so the list does not grow as windows come and go. A null window
    // clears the key window and adds nothing.
    std::erase_if(m_windows, [](const auto& w) { return w.expired(); });
    bool known = std::any_of(m_windows.begin(), m_windows.end(), [&](const auto& w) { return w.lock() == window; });
    if (window && !known) m_windows.push_back(window);
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : m_windows)
        if (auto s = w.lock()) out.push_back(s);
    return out;
}

bool Application::isNetworkActivityIndicatorVisible() const { return networkActivity::isVisible(); }
void Application::setNetworkActivityIndicatorVisible(bool visible) { networkActivity::setVisible(visible); }

bool Application::canOpenURL(const std::string& url) const {
    auto s = schemeOf(url);
    return !s.empty() && m_schemes.contains(s);
}

bool Application::openURL(const std::string& url) {
    // Recorded before the check, so refused URLs are listed too.
    m_openedURLs.push_back(url);
    const bool can = canOpenURL(url);
    if (can && m_urlHandler) return m_urlHandler(url);
    return can;
}

bool Application::sendKeyCommand(const std::string& input, uint32_t modifiers) {
    auto w = keyWindow();
    return w && w->handleKeyCommand(input, modifiers);
}

void Application::reset() {
    m_keyWindow.reset();
    m_windows.clear();
    m_idleTimerDisabled = false;
    m_statusBarHidden = false;
    m_badge = 0;
    m_openedURLs.clear();
    m_schemes = kDefaultSchemes;
    m_urlHandler = nullptr;
    networkActivity::setVisible(false);
}

}  // namespace kit
