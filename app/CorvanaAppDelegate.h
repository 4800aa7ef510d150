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

#include "services/CorvanaHomeScreen.h"
#include "app/CorvanaLaunchDevice.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Token.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/system/PushNotifications.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterStreamClient.h"
#include "services/CorvanaErrorBar.h"
#include "services/CorvanaFiltersService.h"
#include "services/CorvanaLinks.h"
#include "services/CorvanaPushService.h"
#include "services/CorvanaSectionsService.h"
#include "services/CorvanaStreamService.h"
#include "services/CorvanaSyncService.h"
#include "services/CorvanaThemeService.h"

class QMBRMessage;
class QMBRTimeline;
class QMBRTwitterClient;
class RotatingTabBarController;
class VRSideBarController;
class CorvanaDrawerViewController;
class QMBRAccountDrawerViewController;
class QMBRSignInFlow;

namespace kit {
class ViewController;
class NavigationController;
class Reachability;
class Window;
class UrlSession;
}  // namespace kit

class CorvanaAppDelegate : public QMBRToastSink,
                           public QMBRTwitterStreamClientDelegate,
                           public QMBRExternalServicesClientDelegate,
                           public CorvanaSectionsService,
                           public CorvanaSyncService,
                           public CorvanaStreamService,
                           public CorvanaPushService,
                           public CorvanaThemeService,
                           public CorvanaFiltersService,
                           public CorvanaLinks,
                           public std::enable_shared_from_this<CorvanaAppDelegate> {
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
    // service clients and the service every screen asks (sections, sync, stream, push, theme,
    // filters, links); null removes them all.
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
    std::shared_ptr<kit::ViewController> barController() const override { return m_barController; }
    void setBarController(std::shared_ptr<kit::ViewController> controller) { m_barController = std::move(controller); }
    void setDrawerContainer(std::weak_ptr<CorvanaDrawerContainer> drawer) { m_drawer = std::move(drawer); }
    void setHomeScreen(std::weak_ptr<CorvanaHomeScreen> home) { m_home = std::move(home); }
    std::shared_ptr<CorvanaHomeScreen> homeScreen() const override { return m_home.lock(); }
    void setMentionsScreen(std::weak_ptr<CorvanaTimelineSection> mentions) { m_mentions = std::move(mentions); }
    std::shared_ptr<CorvanaTimelineSection> mentionsScreen() const { return m_mentions.lock(); }
    void setInboxScreen(std::weak_ptr<CorvanaTimelineSection> inbox) { m_inbox = std::move(inbox); }

    // --- Shared services.
    // The running delegate's side-bar container, or null before launch.
    static std::shared_ptr<kit::ViewController> tabbarControllers();
    // Opens the shared direct-message thread on a user's conversation, pushed onto the navigation
    // controller of `from`. The string form reads the id as a 64-bit number (leading digits; 0 when
    // there are none; out of range saturates).
    void openDMConversation(const std::shared_ptr<kit::ViewController>& from, const std::string& screenName,
                            const std::string& userId);
    void openDMConversation(const std::shared_ptr<kit::ViewController>& from, const std::string& screenName,
                            int64_t userIdLong);
    // Where the shared thread screen and its companions come from (the message section).
    using DirectMessageScreens = CorvanaDirectMessageScreens;
    void setDirectMessageScreens(DirectMessageScreens screens) override { m_dmScreens = std::move(screens); }
    // Opens or closes the accounts drawer.
    void toggleLeftDrawer(bool animated);
    // The drawer toggled with animation, its accounts list read again.
    void toggleAccountsDrawer() override;
    std::shared_ptr<QMBRSignInPresenter> makeSignInFlow(std::shared_ptr<kit::ViewController> fallback) override;
    // Applies the auto-refresh settings to the inbox, home and mentions timelines.
    void setupAutoRefresh() override;
    void refreshFriends() override;
    void toggleNinjaMode(bool on) override;
    void updateMuffles() override;
    void updateColorCategories() override;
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

    // --- Pushes (CorvanaAppDelegatePush.cpp): permission, categories, the device token, received
    // pushes and their quick actions, through kit::PushNotifications.
    void registerForPush() override;
    void unregisterForPush() override;
    void setupUserNotificationCenterDelegate();
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token);
    // The token as lowercase hex, two digits a byte in order, whatever its length.
    static std::string formatDeviceToken(const std::vector<uint8_t>& token);
    // The categories of the permission step ("mention", "quoted", "dmAction", "follow") for a
    // quick-reply setting, and the set a token arrival installs ("mention", "rt", "quoted").
    static std::vector<kit::NotificationCategory> pushCategories(bool quickReply);
    static std::vector<kit::NotificationCategory> tokenCategories();
    // A push arrived; `inFront` tells whether the application was in front.
    void didReceiveRemoteNotification(const kit::Value& payload, bool inFront);
    // The user opened a push or chose one of its actions.
    void didReceiveNotificationResponse(const kit::NotificationResponse& response);
    // The accounts-table row id of a signed-in account by its exact screen name.
    static std::optional<std::string> findAccountIdByUserId(const std::string& screenName);

    // Puts a tweet into the mentions timeline (a quote of the account's tweet), refreshing it too;
    // nothing while that timeline is loading or without a mentions screen.
    void insertIntoMentions(const std::shared_ptr<QMBRMessage>& message);

    // --- Lifecycle: active, background, foreground, termination, background fetch, and the changes
    // other screens announce while the application is active.
    enum class FetchResult { NewData, NoData, Failed };
    // The longest a background fetch waits for its two requests before it reports.
    static constexpr double kBackgroundFetchWait = 10;
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    // Requests the newest home and mentions pages and completes once both requests ended, or after
    // kBackgroundFetchWait: new data when rows arrived, failed when there is no network, a request
    // failed or one was still running, no data otherwise.
    void applicationPerformFetchWithCompletionHandler(std::function<void(FetchResult)> completion);
    bool applicationActive() const { return m_applicationActive; }
    bool wasBackgrounded() const { return m_wasBackgrounded; }
    // Handlers of the notifications observed while active.
    void themeChanged(const kit::Notification& n);
    void removeFav(const kit::Notification& n);
    void removeTweet(const kit::Notification& n);
    void removeDM(const kit::Notification& n);
    void blockUser(const kit::Notification& n);
    void addFilter(const kit::Notification& n);
    void memoryWarning(const kit::Notification& n);
    void changeTimelineTheme() override;
    void resetUI() override;
    // The rebuild of the whole interface (new section screens, containers, window and drawer, set
    // through the setters above); true when the side-bar container is to be dropped first.
    void setInterfaceBuilder(std::function<void(bool dropSideBar)> builder) { m_interfaceBuilder = std::move(builder); }
    // The further section screens the handlers address.
    void setSentScreen(std::weak_ptr<CorvanaTimelineSection> s) { m_sent = std::move(s); }
    void setConversationsScreen(std::weak_ptr<CorvanaTimelineSection> s) { m_conversations = std::move(s); }
    void setStackedScreen(std::weak_ptr<CorvanaTimelineSection> s) { m_stacked = std::move(s); }
    void setLikesScreen(std::weak_ptr<CorvanaTimelineSection> s) { m_likes = std::move(s); }
    void setListsScreen(std::weak_ptr<CorvanaTimelineSection> s) { m_lists = std::move(s); }
    // Makes the likes screen (the user's own likes) when a removal arrives before it was opened.
    void setLikesScreenMaker(std::function<std::shared_ptr<CorvanaTimelineSection>()> make) {
        m_likesMaker = std::move(make);
    }
    // Steps the foreground transition and termination take in other subsystems: compose opened over
    // the side bar, the mutes import, the compact and wide layouts, the unsent compose text.
    struct LifecycleHooks {
        std::function<void()> openCompose;
        std::function<void()> updateMutesFromTwitter;
        std::function<void()> windowSmall;
        std::function<void()> windowBig;
        std::function<double()> fullScreenWidth;
        std::function<bool()> showTabBar;
        std::function<void()> backupComposeText;
        // Screen brightness, 0 to 1, for the night theme by brightness; none reads as bright.
        std::function<double()> screenBrightness;
    };
    void setLifecycleHooks(LifecycleHooks hooks) { m_lifecycleHooks = std::move(hooks); }

    // --- User stream: the one stream client of the run and the routing of what it delivers.
    const std::shared_ptr<QMBRTwitterStreamClient>& streamClient() const override { return m_streamClient; }
    const std::shared_ptr<kit::Reachability>& wifiReach() const { return m_wifiReach; }
    // Start-up and rebuilds: observe the network monitor and "streamingChanged", make the monitor,
    // start a stream when allowed.
    void setupStreaming();
    void reachabilityChanged(const kit::Notification& n);
    void updateInterfaceWithReachability(const std::shared_ptr<kit::Reachability>& reachability);
    void streamingChanged(const kit::Notification& n);
    // Newest page of home, mentions, inbox and sent, each unless it is loading.
    void prefetch() override;
    void twitterStreamClientSucceededMessages(QMBRTwitterStreamClient& client,
                                              const std::vector<std::shared_ptr<QMBRMessage>>& messages) override;
    void twitterStreamClientSendMessage(QMBRTwitterStreamClient& client, const std::string& text) override;
    bool respondsTo(QMBRTwitterStreamClientDelegate::Optional o) const override;
    // The network part of the start rule: Wi-Fi, or cellular with "streamingCell".
    bool networkAllowsStreaming() const;
    // "useStreaming" has a value and is on.
    static bool streamingWanted();
    void startNewStream();
    void closeAndDropStream();
    // Whether a streamed tweet's text mentions the screen name: some "@name" (any letter case) not
    // followed by a letter, digit or "_".
    static bool textMentions(const std::string& text, const std::string& screenName);

    // --- Read positions kept with the sync service, the account-switch reset, and the delegate's own
    // requests.
    void getSync() override;
    void updateSync() override;
    void checkBackground();
    void externalServicesClientSucceeded(QMBRExternalServicesClient& client) override;
    void externalServicesClientFailed(QMBRExternalServicesClient& client) override;
    void resetTimelines();
    bool areTimelinesActive() const;
    void getPositions();
    void updatePositions();
    void sendDm(int64_t recipientId, const std::string& accountId, const std::string& text);
    void refreshTimelines();
    void resetAllTimelinesAndCache();
    // A retweet or a like (or unlike) the delegate sends itself, told in a toast: a retweet says how
    // it went ("Retweet successful" or "There was a problem retweeting"), a like only that it
    // worked. `start` sends the request on the borrowed client; false when no client was free.
    enum class OwnRequest { Retweet, Like };
    bool sendOwnRequest(OwnRequest kind, const std::function<void(QMBRTwitterClient&)>& start);
    // The background task that keeps a read-position upload alive; nullopt when none.
    const std::optional<int64_t>& bti() const { return m_bti; }
    bool isCheckingBackground() const { return m_checkBackgroundTimer.isValid(); }
    static constexpr double kCheckBackgroundInterval = 0.5;
    // The accounts drawer's reset after a switch (it lists the accounts anew).
    void setResetAccounts(std::function<void()> reset) { m_resetAccounts = std::move(reset); }
    // ==== Launch, section containers, drawer and accounts (CorvanaAppDelegateLaunch.cpp) ====
    // The launch sequence: size notifications, first-run defaults, the theme for this run, the
    // database, then startup(). Always true.
    bool applicationDidFinishLaunchingWithOptions();
    // What the launch leaves until its first frame is on the screen, because nothing shows it before:
    // the drawer's softened background picture. The window host calls it once that frame is shown
    // and the main loop is idle; the drawer makes the picture itself if it opens before then.
    void launchSettled();
    // Builds the interface into a new window and starts the sign-in when no account is valid.
    void startup();
    // Makes both containers and the section screens and puts the one showTabBar selects in the
    // drawer's centre.
    void createViews();
    // An alert when there is no connection; nothing otherwise.
    void checkNetwork();
    // The picture behind the accounts drawer (which softens it): the image at the URL (a failed download
    // changes nothing), or the built-in header picture when there is no URL or it reads "(null)".
    void updateDrawerBackground(const std::optional<std::string>& url);
    // The side bar's size announcements: the compact tab bar at 320 points or less, else the side bar.
    void windowBig();
    void windowSmall();
    // Hands the section stacks to the container showTabBar selects and puts it in the drawer's centre.
    void moveSectionsToShownContainer();
    // The theme this run uses: the night theme at night (21:00 to 05:59), or on a dim screen when
    // the user chose brightness and the screen reports one (a desktop screen does not: then the
    // hour decides).
    static int64_t launchTheme(int64_t uiTheme, int64_t uiNightTheme, int64_t nightActivation, int hour,
                               std::optional<double> brightness);
    // The first half of an account switch: sends the read positions to the sync service and saves
    // the local ones, then answers whether the switch must wait (a section timeline is loading).
    bool timelinesLoading();
    // A sign-in or switch made another account current: every timeline is reset for it (the stream
    // restarts, the account lists are read again) and the home screen is told.
    void accountDidChange();
    // Opens the compose screen over the sections, with the text when there is one; the compose
    // screen installs it. Also what "openInCompose" and the "/post" URL open.
    void setComposeOpener(std::function<void(const std::optional<std::string>& text)> opener) {
        m_composeOpener = std::move(opener);
    }
    void openCompose(const std::optional<std::string>& text = std::nullopt);
    // A URL of the app's own scheme handed in from outside (command line, desktop launcher).
    // "/post" opens compose with its percent-decoded query as the text (none when empty);
    // "/shortcut" with "newtweet", "newdm" or "search" runs that launcher action (the desktop file's
    // actions start the app with it). Every other URL is accepted and changes nothing. Always true.
    bool openURL(const std::string& url) override;
    // The launcher actions, by type ("<prefix>.newtweet", ".newdm", ".search"): a new tweet; a new
    // direct message from the Messages section; the Search section with its field focused. The DM
    // and search steps wait a second for the section to settle. False for another type.
    static constexpr const char* kShortcutPrefix = "com.brenmoor.corvanaipad.";
    bool performActionForShortcutItem(const std::string& type);
    // The compose text a "/post" URL carries: the query, percent-decoded as UTF-8; nullopt for any
    // other URL (or one that is not of the "corvana:" scheme). The text is cut to kMaxLength UTF-16
    // units, on a character boundary.
    struct PostEntry {
        static constexpr size_t kMaxLength = 10000;
        std::string text;
    };
    static std::optional<PostEntry> postEntryForURL(const std::string& url);
    // Wires the window's activity to the lifecycle: losing the focus resigns active, regaining it
    // becomes active again (the stream closed on resigning restarts).
    void windowActiveChanged(bool active);

    const std::shared_ptr<kit::Window>& window() const { return m_window; }
    bool showTabBar() const { return m_showTabBar; }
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

    // Lifecycle.
    struct BackgroundFetch;
    void observeWhileActive();
    void finishBackgroundFetch(bool timedOut);
    void rebuildInterface(bool dropSideBar);
    bool applyForegroundTheme();
    bool m_applicationActive = false;
    bool m_wasBackgrounded = false;
    int64_t m_suppressedErrors = 0;  // error toasts kept quiet during a background fetch
    std::vector<kit::Token> m_activeObservers;
    std::shared_ptr<BackgroundFetch> m_fetch;
    std::function<void(bool)> m_interfaceBuilder;
    std::weak_ptr<CorvanaTimelineSection> m_sent, m_conversations, m_stacked, m_likes, m_lists;
    std::shared_ptr<CorvanaTimelineSection> m_likesMade;  // a likes screen made for a removal
    std::function<std::shared_ptr<CorvanaTimelineSection>()> m_likesMaker;
    LifecycleHooks m_lifecycleHooks;

    // Stream.
    // Fetches, in one request, the quoted tweets of a delivery's records that lack them.
    void hydrateQuotes(const std::vector<std::shared_ptr<QMBRMessage>>& messages, const std::shared_ptr<QMBRTimeline>& timeline);
    std::shared_ptr<QMBRTwitterStreamClient> m_streamClient;
    bool m_streamStartedBefore = false;  // a stream was started earlier in this run
    std::shared_ptr<kit::Reachability> m_wifiReach;
    kit::Token m_reachabilityObserver, m_streamingObserver;

    // Read-position sync.
    void endBackgroundUploadTask();
    std::optional<int64_t> m_bti;
    int64_t m_nextTaskId = 1;
    kit::Timer m_checkBackgroundTimer;
    std::function<void()> m_resetAccounts;
    // Launch, containers and accounts.
    std::shared_ptr<kit::Window> m_window;
    // The section stack of an index in the container in force, selected.
    std::shared_ptr<kit::NavigationController> selectSectionStack(size_t index);
    kit::Token m_shortcutStep;  // the second step of a launcher action, a second after the first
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
    bool m_dontResetUI = false;
    bool m_streamPausedByResign = false;
    std::function<void(const std::optional<std::string>&)> m_composeOpener;
    void installLaunchHooks();
};

// Adds the left and right swipes on the navigation bar that return the stack to its root screen.
// Called once the navigation controller's view has loaded.
void addNavigationSwipeGestures(const std::shared_ptr<kit::NavigationController>& navigationController);
