#pragma once
// The application delegate and hub every screen reaches: the toasts, the shared services the screens
// call, the first-run settings, and the recording of received pushes. The launch sequence, sections,
// stream and push handling extend this class in their own source files.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CorvanaHomeScreen.h"
#include "app/CorvanaLaunchDevice.h"
#include "kit/foundation/Token.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "net/QMBRToastSink.h"

class QMBRMessage;
class RotatingTabBarController;
class VRSideBarController;
class CorvanaDrawerViewController;
class QMBRAccountDrawerViewController;
class QMBRSignInFlow;

namespace kit {
class ViewController;
class NavigationController;
class Window;
class UrlSession;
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

    // ==== Launch, section containers, drawer and accounts (CorvanaAppDelegateLaunch.cpp) ====
    // The launch sequence: size notifications, first-run defaults, the theme for this run, the
    // database, then startup(). Always true.
    bool applicationDidFinishLaunchingWithOptions();
    // Builds the interface into a new window and starts the sign-in when no account is valid.
    void startup();
    // Makes both containers and the section screens and puts the one showTabBar selects in the
    // drawer's centre.
    void createViews();
    // An alert when there is no connection; nothing otherwise.
    void checkNetwork();
    // The picture behind the accounts drawer: the image at the URL, or none.
    void updateDrawerBackground(const std::optional<std::string>& url);
    // The side bar's size announcements: the compact tab bar at 320 points or less, else the side bar.
    void windowBig();
    void windowSmall();
    // The theme this run uses: the night theme at night (21:00 to 05:59), or on a dim screen when
    // the user chose brightness and the screen reports one (a desktop screen does not: then the
    // hour decides).
    static int64_t launchTheme(int64_t uiTheme, int64_t uiNightTheme, int64_t nightActivation, int hour,
                               std::optional<double> brightness);
    // Whether the account switch must wait: Home, Mentions or the inbox is loading.
    bool timelinesLoading() const;
    // A sign-in or switch made another account current: the account lists are read again and the
    // home screen is told.
    void accountDidChange();

    const std::shared_ptr<kit::Window>& window() const { return m_window; }
    bool showTabBar() const { return m_showTabBar; }
    bool applicationActive() const { return m_applicationActive; }
    const std::shared_ptr<RotatingTabBarController>& tabBarController() const { return m_tabBarController; }
    const std::shared_ptr<VRSideBarController>& sideBarController() const { return m_sideBar; }
    const std::shared_ptr<CorvanaDrawerViewController>& drawerViewController() const { return m_drawerController; }
    const std::shared_ptr<QMBRAccountDrawerViewController>& accountViewController() const { return m_accountDrawer; }
    // The nine section stacks the containers hold, in section order.
    const std::vector<std::shared_ptr<kit::ViewController>>& sectionStacks() const { return m_sections; }
    // Where the window's size comes from before one is open (the main screen's bounds).
    void setInitialWindowSize(kit::Size size) { m_initialWindowSize = size; }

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
    // Launch, containers and accounts.
    std::shared_ptr<kit::Window> m_window;
    std::shared_ptr<RotatingTabBarController> m_tabBarController;
    std::shared_ptr<VRSideBarController> m_sideBar;
    std::shared_ptr<CorvanaDrawerViewController> m_drawerController;
    std::shared_ptr<QMBRAccountDrawerViewController> m_accountDrawer;
    std::vector<std::shared_ptr<kit::ViewController>> m_sections;
    std::shared_ptr<QMBRSignInFlow> m_signIn;
    std::vector<kit::Token> m_launchObservers;
    std::shared_ptr<kit::UrlSession> m_backgroundDownload;
    kit::Size m_initialWindowSize{1024, 768};
    bool m_showTabBar = false;
    bool m_applicationActive = false;
    bool m_dontResetUI = false;
};

// The error shortcut of every navigation stack: an error toast titled "Error".
void showErrorBar(kit::NavigationController& navigationController, const std::string& text);
// Adds the left and right swipes on the navigation bar that return the stack to its root screen.
// Called once the navigation controller's view has loaded.
void addNavigationSwipeGestures(const std::shared_ptr<kit::NavigationController>& navigationController);
