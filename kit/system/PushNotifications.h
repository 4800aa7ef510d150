#pragma once
// Remote notifications behind one small interface: the permission request, the categories with
// their quick actions, registration and the device token, received pushes and the user's answers
// to them. This is the stand-in every build has: it records what it was asked, and tests (or a
// transport, where one exists) script the answers: the permission, a token, a failure, a received
// push, an opened push or a chosen action. A presenter installed by the desktop host shows the
// pushes that arrive while the application is not in front. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"

namespace kit {

struct NotificationAction {
    std::string identifier;
    std::string title;
    bool foreground = false;        // brings the application to the front
    bool textInput = false;         // the answer carries typed text
    bool authenticationRequired = true;
    bool destructive = false;
};

struct NotificationCategory {
    std::string identifier;
    std::vector<NotificationAction> actions;  // the same list for the default and the minimal context
};

// What the user did with a shown push.
struct NotificationResponse {
    static constexpr const char* kDefaultAction = "com.apple.UNNotificationDefaultActionIdentifier";
    static constexpr const char* kDismissAction = "com.apple.UNNotificationDismissActionIdentifier";
    std::string actionIdentifier;  // kDefaultAction when the push itself was opened
    Value payload;
    std::optional<std::string> userText;  // set for a text-input action
};

class PushNotifications {
public:
    static PushNotifications& shared();

    // ---- What the application installs.
    struct Delegate {
        std::function<void(const std::vector<uint8_t>& token)> didRegister;
        std::function<void(const std::string& error)> didFailToRegister;
        // A push arrived; `inFront` tells whether the application was in front.
        std::function<void(const Value& payload, bool inFront)> didReceive;
        std::function<void(const NotificationResponse&)> didRespond;
    };
    void setDelegate(Delegate d) { m_delegate = std::move(d); }
    // Whether the application is in front (a push arriving otherwise goes to the presenter).
    void setInFrontQuery(std::function<bool()> q) { m_inFront = std::move(q); }

    // ---- What the application asks.
    // The answer comes on a later turn of the main run loop: granted, or an error text.
    void requestAuthorization(std::function<void(bool granted, std::optional<std::string> error)> answer);
    // The older registration (settings with categories) and the newer category set; the newer set,
    // once given, replaces the older.
    void registerUserNotificationCategories(std::vector<NotificationCategory> categories);
    void setNotificationCategories(std::vector<NotificationCategory> categories);
    void registerForRemoteNotifications();
    void unregisterForRemoteNotifications();
    bool isRegisteredForRemoteNotifications() const { return m_registered; }
    // The categories in force, and the actions a push of a category offers (none when unknown).
    const std::vector<NotificationCategory>& categories() const { return m_categories; }
    std::vector<NotificationAction> actionsForCategory(const std::string& category) const;

    // ---- Script, or the transport.
    void setAuthorizationAnswer(bool granted, std::optional<std::string> error = std::nullopt) {
        m_granted = granted;
        m_authError = std::move(error);
    }
    int authorizationRequests() const { return m_authRequests; }
    int remoteRegistrations() const { return m_remoteRegistrations; }
    void deliverToken(const std::vector<uint8_t>& token);
    void failRegistration(const std::string& error);
    // A push arrives: the delegate hears of it; when the application is not in front it is also
    // shown through the presenter, with its category's actions.
    void deliver(const Value& payload);
    void respond(const NotificationResponse& response);

    // ---- The desktop's part: shows a push that arrived in the background.
    struct Shown {
        std::string title;
        std::string body;
        std::vector<NotificationAction> actions;
        Value payload;
    };
    void setPresenter(std::function<void(const Shown&)> presenter) { m_presenter = std::move(presenter); }
    // Every push shown through the presenter, oldest first.
    const std::vector<Shown>& shown() const { return m_shown; }

    // Back to the state of launch (tests).
    void reset();

private:
    Delegate m_delegate;
    std::function<bool()> m_inFront;
    std::function<void(const Shown&)> m_presenter;
    std::vector<NotificationCategory> m_categories;
    std::vector<Shown> m_shown;
    bool m_registered = false;
    bool m_granted = true;
    std::optional<std::string> m_authError;
    int m_authRequests = 0;
    int m_remoteRegistrations = 0;
};

}  // namespace kit
