#pragma once
// The application delegate and hub every screen reaches: the toasts, the shared services the screens
// call, the first-run settings, and the recording of received pushes. The launch sequence, sections,
// stream and push handling extend this class in their own source files.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/CorvanaHomeScreen.h"
#include "app/CorvanaLaunchDevice.h"
#include "kit/graphics/Color.h"
#include "net/QMBRToastSink.h"

class QMBRMessage;

namespace kit {
class ViewController;
class NavigationController;
}  // namespace kit

class CorvanaAppDelegate : public QMBRToastSink, public std::enable_shared_from_this<CorvanaAppDelegate> {
public:
    // Toast styles and timing.
    static constexpr double kToastDuration = 3;
    static kit::Color errorColor() { return kit::Color::rgb8(255, 91, 65); }
    static kit::Color successColor() { return kit::Color::rgb8(31, 177, 138); }
    static kit::Color infoColor() { return kit::Color::rgb8(75, 107, 122); }
    static constexpr const char* kErrorIcon = "toast-error.png";
    static constexpr const char* kSuccessIcon = "toast-success.png";
    static constexpr const char* kInfoIcon = "toast-info.png";

    static std::shared_ptr<CorvanaAppDelegate> init();

    // The running delegate, or null before launch. Installing one also makes it the toast sink of the
    // service clients; null removes both.
    static std::shared_ptr<CorvanaAppDelegate> getAppDelegate();
    static void setAppDelegate(const std::shared_ptr<CorvanaAppDelegate>& delegate);

    // --- Toasts (main thread). Every toast is also announced to the screen reader as "title: message".
    // Not shown, spoken or felt while a background fetch runs.
    void showError(const std::string& title, const std::string& detail) override;
    // The message is the detail, or the title when there is none.
    void showSuccess(const std::string& title, const std::optional<std::string>& detail) override;
    void showSuccess(const std::string& title, const std::optional<std::string>& detail, double delay);
    void showInfo(const std::string& title, const std::optional<std::string>& detail) override;
    void showInfo(const std::string& title, const std::optional<std::string>& detail, double delay);
    // An information toast with the text as its title and message.
    void sendMessage(const std::string& text);
    // A one-button alert over the frontmost screen.
    void showAlert(const std::string& title, const std::string& message) override;

    // --- State the launch and lifecycle set.
    // The background-fetch task while one runs.
    const std::optional<int64_t>& backgroundTask() const { return m_backgroundTask; }
    void setBackgroundTask(std::optional<int64_t> task) { m_backgroundTask = task; }
    // The side-bar section container.
    std::shared_ptr<kit::ViewController> barController() const { return m_barController; }
    void setBarController(std::shared_ptr<kit::ViewController> controller) { m_barController = std::move(controller); }
    void setDrawerContainer(std::weak_ptr<CorvanaDrawerContainer> drawer) { m_drawer = std::move(drawer); }
    void setHomeScreen(std::weak_ptr<CorvanaHomeScreen> home) { m_home = std::move(home); }
    void setMentionsScreen(std::weak_ptr<CorvanaTimelineSection> mentions) { m_mentions = std::move(mentions); }
    void setInboxScreen(std::weak_ptr<CorvanaTimelineSection> inbox) { m_inbox = std::move(inbox); }

    // --- Shared services.
    // The running delegate's side-bar container, or null before launch.
    static std::shared_ptr<kit::ViewController> tabbarControllers();
    // Opens the URL in Chrome when it is installed (http and https only), else with the platform.
    // The opening happens on the next turn of the main run loop.
    static void openInChrome(const std::string& url);
    // Opens the shared direct-message thread on a user's conversation, pushed onto the navigation
    // controller of `from`. The string form reads the id as a 64-bit number (leading digits; 0 when
    // there are none; out of range saturates).
    void openDMConversation(const std::shared_ptr<kit::ViewController>& from, const std::string& screenName,
                            const std::string& userId);
    void openDMConversation(const std::shared_ptr<kit::ViewController>& from, const std::string& screenName,
                            int64_t userIdLong);
    // Where the shared thread screen and its companions come from (the message section).
    struct DirectMessageScreens {
        std::function<std::shared_ptr<CorvanaDMThreadScreen>()> messagesViewController;
        std::weak_ptr<kit::ViewController> inbox;
        std::weak_ptr<kit::ViewController> sent;
        std::weak_ptr<kit::ViewController> conversations;
    };
    void setDirectMessageScreens(DirectMessageScreens screens) { m_dmScreens = std::move(screens); }
    // Opens or closes the accounts drawer.
    void toggleLeftDrawer(bool animated);
    // Applies the auto-refresh settings to the inbox, home and mentions timelines.
    void setupAutoRefresh();
    void refreshFriends();
    void toggleNinjaMode(bool on);
    void updateMuffles();
    void updateColorCategories();
    void signInFinished();

    // --- First-run settings: writes the settings that have no value yet, the upgrades for values an
    // older release left, and re-enables rotation; then synchronizes the defaults.
    void setDefaults();
    void setDefaults(const CorvanaLaunchDevice& device);

    // --- Activity record: every received push as a row of the `notifications` table.
    // Maps the push category to an activity type and records it; a direct-message push posts "newDM"
    // instead. Values the push lacks are nullopt; such a push records no row.
    void saveNotification(const std::optional<std::string>& category, const std::optional<std::string>& tweetId,
                          const std::optional<std::string>& userId, const std::optional<std::string>& forUser,
                          const std::optional<std::string>& profileImage);
    // Writes one row, stamped with the current time. False when nothing was written.
    bool saveNotificationInDatabase(const std::string& type, const std::optional<std::string>& tweetId,
                                    const std::optional<std::string>& userName,
                                    const std::optional<std::string>& forUser,
                                    const std::optional<std::string>& profileImage);

    // Puts a tweet into the mentions timeline (a quote of the account's tweet), refreshing it too;
    // nothing while that timeline is loading or without a mentions screen.
    void insertIntoMentions(const std::shared_ptr<QMBRMessage>& message);

    virtual ~CorvanaAppDelegate() = default;

protected:
    CorvanaAppDelegate() = default;

private:
    void presentToast(const std::string& title, const std::string& message, kit::Color background,
                      const char* icon, const char* glyph, double duration);

    std::optional<int64_t> m_backgroundTask;
    std::shared_ptr<kit::ViewController> m_barController;
    std::weak_ptr<CorvanaDrawerContainer> m_drawer;
    std::weak_ptr<CorvanaHomeScreen> m_home;
    std::weak_ptr<CorvanaTimelineSection> m_mentions;
    std::weak_ptr<CorvanaTimelineSection> m_inbox;
    DirectMessageScreens m_dmScreens;
};

// The error shortcut of every navigation stack: an error toast titled "Error".
void showErrorBar(kit::NavigationController& navigationController, const std::string& text);
// Adds the left and right swipes on the navigation bar that return the stack to its root screen.
// Called once the navigation controller's view has loaded.
void addNavigationSwipeGestures(const std::shared_ptr<kit::NavigationController>& navigationController);
