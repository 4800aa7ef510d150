#include "kit/system/PushNotifications.h"

#include "kit/foundation/RunLoop.h"

namespace kit {

PushNotifications& PushNotifications::shared() {
    static PushNotifications push;
    return push;
}

void PushNotifications::requestAuthorization(std::function<void(bool, std::optional<std::string>)> answer) {
    ++m_authRequests;
    RunLoop::main().post([answer = std::move(answer), granted = m_granted, error = m_authError] {
        if (answer) answer(granted && !error, error);
    });
}

void PushNotifications::registerUserNotificationCategories(std::vector<NotificationCategory> categories) {
    m_categories = std::move(categories);
}

void PushNotifications::setNotificationCategories(std::vector<NotificationCategory> categories) {
    m_categories = std::move(categories);
}

void PushNotifications::registerForRemoteNotifications() {
    m_registered = true;
    ++m_remoteRegistrations;
}

void PushNotifications::unregisterForRemoteNotifications() { m_registered = false; }

std::vector<NotificationAction> PushNotifications::actionsForCategory(const std::string& category) const {
    for (const auto& c : m_categories)
        if (c.identifier == category) return c.actions;
    return {};
}

void PushNotifications::deliverToken(const std::vector<uint8_t>& token) {
    if (m_delegate.didRegister) m_delegate.didRegister(token);
}

void PushNotifications::failRegistration(const std::string& error) {
    if (m_delegate.didFailToRegister) m_delegate.didFailToRegister(error);
}

void PushNotifications::deliver(const Value& payload) {
    const bool inFront = m_inFront ? m_inFront() : true;
    if (!inFront) {
        const Value& alert = payload["aps"]["alert"];
        Shown s;
        s.title = alert.isDictionary() ? alert["title"].toString() : std::string();
        s.body = alert.isDictionary() ? alert["body"].toString() : alert.toString();
        if (s.title.empty()) s.title = "Corvana";
        s.actions = actionsForCategory(payload["aps"]["category"].toString());
        s.payload = payload;
        m_shown.push_back(s);
        if (m_presenter) m_presenter(s);
    }
    if (m_delegate.didReceive) m_delegate.didReceive(payload, inFront);
}

void PushNotifications::respond(const NotificationResponse& response) {
    if (m_delegate.didRespond) m_delegate.didRespond(response);
}

void PushNotifications::reset() {
    m_delegate = {};
    m_inFront = {};
    m_presenter = {};
    m_categories.clear();
    m_shown.clear();
    m_registered = false;
    m_granted = true;
    m_authError.reset();
    m_authRequests = 0;
    m_remoteRegistrations = 0;
}

}  // namespace kit
