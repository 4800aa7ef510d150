// The launch: the order things start in, the theme for the run, the two section containers and
// the switch between them, the drawer around them and the sign-in when no account is valid.
#include "app/CorvanaAppDelegate.h"
#include "app/CorvanaDrawerViewController.h"
#include "app/CorvanaSections.h"
#include "app/QMBRAccountDrawerViewController.h"
#include "app/QMBRAccountViewController.h"
#include "app/QMBRAccountWebViewController.h"
#include "app/RotatingTabBarController.h"
#include "app/VRSideBarController.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/foundation/DateFormat.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/SetAside.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/net/Reachability.h"
#include "kit/net/UrlSession.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRAlert.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRDatabase.h"
#include "net/QMBRTimeline.h"
#include "net/QMBROAuthConsumer.h"
#include "settings/QMBRFilterViewController.h"
#include "timelines/QMBRHomeTimelineViewController.h"

namespace {

// The screen of the selected side-bar section when it answers the bar gestures as a timeline.
std::shared_ptr<kit::ViewController> selectedSectionTimeline(const std::shared_ptr<VRSideBarController>& bar) {
    auto nav = bar ? std::dynamic_pointer_cast<kit::NavigationController>(bar->selectedViewController()) : nullptr;
    auto top = nav ? nav->visibleViewController() : nullptr;
    auto screen = std::dynamic_pointer_cast<CorvanaBarGestureScreen>(top);
    if (!screen || screen->barGestureRole() != CorvanaBarGestureScreen::Role::SectionTimeline) return nullptr;
    return top;
}

bool loading(const std::weak_ptr<CorvanaTimelineSection>& section) {
    auto screen = section.lock();
    auto timeline = screen ? screen->timeline() : nullptr;
    return timeline && (timeline->isUpdating() || timeline->isClientActive());
}

// What the user is told once about files that could not be read and were moved aside.
std::string damagedFilesMessage(const std::vector<std::string>& moved) {
    std::vector<std::string> what;
    for (const auto& path : moved) {
        const std::string name = std::filesystem::path(kit::setaside::originalPath(path)).filename().string();
        std::string item = name == QMBRDatabase::kFileName ? "the accounts database"
                           : path.starts_with(kit::paths::preferences())                         ? "the settings"
                                                                                                 : name;
        if (std::find(what.begin(), what.end(), item) == what.end()) what.push_back(std::move(item));
    }
    std::string list;
    for (size_t i = 0; i < what.size(); ++i) list += (i == 0 ? "" : i + 1 == what.size() ? " and " : ", ") + what[i];
    return "Corvana could not read " + list +
           ". The damaged files were kept beside the new ones (their names end in \"" + kit::setaside::kSuffix +
           "\") and Corvana started afresh, keeping what it could.";
}

}  // namespace

int64_t CorvanaAppDelegate::launchTheme(int64_t uiTheme, int64_t uiNightTheme, int64_t nightActivation, int hour,
                                        std::optional<double> brightness) {
    if (uiNightTheme < 1) return uiTheme;
    if (nightActivation == 1 && brightness) return *brightness <= 0.5 ? uiNightTheme : uiTheme;
    return hour < 6 || hour > 20 ? uiNightTheme : uiTheme;
}

bool CorvanaAppDelegate::applicationDidFinishLaunchingWithOptions() {
    std::weak_ptr<CorvanaAppDelegate> weak = shared_from_this();
    auto& center = kit::NotificationCenter::defaultCenter();
    m_launchObservers.push_back(center.addObserver(this, "WindowBig", [weak](const kit::Notification&) {
        if (auto self = weak.lock()) self->windowBig();
    }));
    m_launchObservers.push_back(center.addObserver(this, "WindowSmall", [weak](const kit::Notification&) {
        if (auto self = weak.lock()) self->windowSmall();
    }));
    setDefaults();

    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // The hour by the calendar fields alone: a locale's date formatter is not needed for a number.
    const int hour = std::atoi(kit::dateformat::formatPosix(kit::Date::now(), "%H").c_str());
    const int64_t theme = launchTheme(defaults.integerForKey("uiTheme"), defaults.integerForKey("uiNightTheme"),
                                      defaults.integerForKey("nightActivation"), hour, std::nullopt);
    defaults.setObject(kit::Value(theme), QMBRColors::kThemeUseKey);
    QMBRColors::instance().setupColors();
    m_dontResetUI = false;
    defaults.synchronize();

    // The level is stored only when every check succeeded, so a failed check runs again next time.
    QMBRAccount& account = QMBRAccount::sharedInstance();
    std::optional<QMBRDatabase::CurrentAccount> current;
    if (account.valid() && account.userToken()) current = QMBRDatabase::CurrentAccount{account.screenName(), *account.userToken()};
    if (!QMBRDatabase::runLaunchChecks(current)) kit::log::debug("launch", "a database check failed; retried next launch");
    // Files found damaged so far (the settings, the database) were moved aside; without the settings
    // nobody is signed in, though the accounts table may still say who was.
    const auto damaged = kit::setaside::takeMovedFiles();
    if (!damaged.empty()) QMBRAccountsTable::signInFromStoredRows();

    setAppDelegate(shared_from_this());
    installLaunchHooks();
    startup();
    setupUserNotificationCenterDelegate();
    if (account.valid()) registerForPush();

    if (defaults.boolForKey("openInCompose")) openCompose();
    getSync();
    // The mutes import belongs to the mute-filter screen; it runs on its own once started.
    if (m_lifecycleHooks.updateMutesFromTwitter) m_lifecycleHooks.updateMutesFromTwitter();
    if (!damaged.empty()) {
        // Told once, over whatever the launch presented. The sign-in page arrives later, when its
        // request token does, and could not be presented over an alert: then a toast tells it.
        if (account.valid()) {
            showAlert("Damaged Files", damagedFilesMessage(damaged));
        } else {
            showError("Damaged Files", damagedFilesMessage(damaged));
        }
    }

    if (QMBRConfiguration::getFullScreenWidth() <= VRSideBarController::kCompactWidth) {
        windowSmall();
    } else {
        m_showTabBar = false;
    }
    return true;
}

void CorvanaAppDelegate::launchSettled() {
    if (m_drawerController) m_drawerController->prepareBackground();
}

void CorvanaAppDelegate::startup() {
    kit::Application::sharedApplication().setApplicationIconBadgeNumber(0);
    m_showTabBar = false;
    // The window first: the sections lay out and measure their rows for its width as they are made,
    // and with no window yet that width would be nothing, every row measured again once it came.
    m_window = kit::Window::make(kit::Rect(0, 0, m_initialWindowSize.width, m_initialWindowSize.height));
    m_window->setBackgroundColor(kit::Color::whiteColor());
    std::weak_ptr<kit::Window> weakWindow = m_window;
    QMBRConfiguration::setWindowSizeSource([weakWindow] {
        auto w = weakWindow.lock();
        return w ? w->bounds().size : kit::Size{};
    });
    createViews();
    m_accountDrawer = QMBRAccountDrawerViewController::make();
    m_drawerController = CorvanaDrawerViewController::make();
    m_drawerController->setLeftViewController(m_accountDrawer);
    m_drawerController->setCenterViewController(m_showTabBar ? std::shared_ptr<kit::ViewController>(m_tabBarController)
                                                             : std::shared_ptr<kit::ViewController>(m_sideBar));
    setDrawerContainer(m_drawerController);
    updateDrawerBackground(std::nullopt);

    m_window->setRootViewController(m_drawerController);
    m_window->makeKeyAndVisible();

    std::weak_ptr<CorvanaAppDelegate> weak = shared_from_this();
    QMBRAccountWebViewController::setSignedInHandler([weak] {
        if (auto self = weak.lock()) self->accountDidChange();
    });

    QMBRAccount& account = QMBRAccount::sharedInstance();
    // A callback awaited by an earlier run can never arrive: its request token lived in memory.
    if (account.waitForOAuthCallback() && !account.valid()) account.setWaitForOAuthCallback(false);
    if (!account.valid()) {
        checkNetwork();
        m_signIn = std::make_shared<QMBRSignInFlow>(m_drawerController, [weak](const std::string& message) {
            if (auto self = weak.lock()) self->showAlert("Error", message);
        });
        // Had it run on this thread, the home screen would have appeared after it, showing its intro
        // pages only when it failed; it appeared meanwhile, so it hears of the failure now.
        QMBROAuthConsumer::sharedInstance().requestTokenInBackground(m_signIn, [weak](bool ok) {
            auto self = weak.lock();
            if (ok || !self) return;
            if (auto home = std::dynamic_pointer_cast<QMBRHomeTimelineViewController>(self->m_home.lock()))
                home->showIntroWizardIfNeeded();
        });
    } else {
        QMBRConfiguration::syncSettingsToSharedDefaults();
    }
    // A rebuild through here starts from no stream; setupStreaming makes the one this run uses.
    closeAndDropStream();
    applicationDidBecomeActive();
    setupStreaming();
}

void CorvanaAppDelegate::installLaunchHooks() {
    std::weak_ptr<CorvanaAppDelegate> weak = weak_from_this();
    // Rebuilds (a memory warning, a theme change) make new sections and containers
    // the way the launch does; the drawer and window stay and take the new centre.
    setInterfaceBuilder([weak](bool dropSideBar) {
        auto self = weak.lock();
        if (!self) return;
        if (dropSideBar) self->m_sideBar.reset();
        self->createViews();
    });
    LifecycleHooks hooks = m_lifecycleHooks;
    hooks.openCompose = [weak] {
        if (auto self = weak.lock()) self->openCompose();
    };
    hooks.windowSmall = [weak] {
        if (auto self = weak.lock()) self->windowSmall();
    };
    hooks.windowBig = [weak] {
        if (auto self = weak.lock()) self->windowBig();
    };
    hooks.showTabBar = [weak] {
        auto self = weak.lock();
        return self && self->m_showTabBar;
    };
    hooks.fullScreenWidth = [] { return QMBRConfiguration::getFullScreenWidth(); };
    // The account's mutes made elsewhere become filters here, at launch and on coming to the front.
    if (!hooks.updateMutesFromTwitter) hooks.updateMutesFromTwitter = [] { QMBRFilterViewController::importMutesFromTwitter(); };
    setLifecycleHooks(std::move(hooks));
    setResetAccounts([weak] {
        auto self = weak.lock();
        if (self && self->m_accountDrawer) self->m_accountDrawer->resetAccounts();
    });
    setLikesScreenMaker([]() -> std::shared_ptr<CorvanaTimelineSection> {
        return std::dynamic_pointer_cast<CorvanaTimelineSection>(corvanaMakeSectionScreen(4));
    });
}

void CorvanaAppDelegate::openCompose(const std::optional<std::string>& text) {
    if (m_composeOpener) m_composeOpener(text);
}

void CorvanaAppDelegate::createViews() {
    m_sections = corvanaMakeSectionStacks();
    m_sideBar = VRSideBarController::init();
    m_tabBarController = RotatingTabBarController::make();
    QMBRColors& colors = QMBRColors::instance();
    for (const auto& section : m_sections) {
        if (auto nav = std::dynamic_pointer_cast<kit::NavigationController>(section))
            if (auto bar = nav->navigationBar()) colors.styleNavigationBar(*bar);
    }
    if (auto bar = m_tabBarController->tabBar(); bar && colors.navBarBackgroundColor()) {
        bar->setBackgroundColor(*colors.navBarBackgroundColor());
        bar->setTintColor(colors.navBarTintColor());
    }

    if (m_sideBar) {
        // Both act on the selected section, whichever row lies under the finger.
        std::weak_ptr<VRSideBarController> weakBar = m_sideBar;
        m_sideBar->view();
        auto longPress = kit::LongPressGestureRecognizer::make();
        longPress->setMinimumPressDuration(RotatingTabBarController::kLongPressDuration);
        longPress->addTarget([weakBar](kit::GestureRecognizer& r) {
            if (r.state() != kit::GestureState::Began) return;
            auto bar = weakBar.lock();
            if (auto top = selectedSectionTimeline(bar))
                std::dynamic_pointer_cast<CorvanaBarGestureScreen>(top)->askMarkAsRead(*bar);
        });
        m_sideBar->sideBarView()->addGestureRecognizer(longPress);
        auto doubleTap = kit::TapGestureRecognizer::make();
        doubleTap->setNumberOfTapsRequired(2);
        doubleTap->setCancelsTouchesInView(false);
        doubleTap->addTarget([weakBar](kit::GestureRecognizer&) {
            auto top = selectedSectionTimeline(weakBar.lock());
            if (!top) return;
            std::dynamic_pointer_cast<CorvanaBarGestureScreen>(top)->scrollToTop();
            if (auto section = std::dynamic_pointer_cast<CorvanaTimelineSection>(top))
                if (auto timeline = section->timeline()) timeline->markAllAsRead();
        });
        m_sideBar->sideBarView()->addGestureRecognizer(doubleTap);
    }

    std::shared_ptr<kit::ViewController> center;
    if (m_showTabBar || !m_sideBar) {
        m_tabBarController->setViewControllers(m_sections);
        center = m_tabBarController;
    } else {
        m_sideBar->setViewControllers(m_sections);
        center = m_sideBar;
    }
    setBarController(m_sideBar);

    // The screens the delegate forwards to, when the sections have them.
    auto root = [this](size_t i) {
        auto nav = std::dynamic_pointer_cast<kit::NavigationController>(m_sections.at(i));
        return nav && !nav->viewControllers().empty() ? nav->viewControllers().front() : nullptr;
    };
    auto section = [&root](size_t i) { return std::dynamic_pointer_cast<CorvanaTimelineSection>(root(i)); };
    setHomeScreen(std::dynamic_pointer_cast<CorvanaHomeScreen>(root(0)));
    setMentionsScreen(section(1));
    setConversationsScreen(section(2));
    setLikesScreen(section(4));
    setListsScreen(section(5));
    setStackedScreen(section(8));
    if (m_dmScreens.inbox.lock()) setInboxScreen(std::dynamic_pointer_cast<CorvanaTimelineSection>(m_dmScreens.inbox.lock()));
    if (m_dmScreens.sent.lock()) setSentScreen(std::dynamic_pointer_cast<CorvanaTimelineSection>(m_dmScreens.sent.lock()));
    if (m_drawerController) m_drawerController->setCenterViewController(center);

    if (kit::UserDefaults::standardUserDefaults().integerForKey("refreshWake") <= 0) {
        for (const auto& screen : {m_mentions.lock(), std::static_pointer_cast<CorvanaTimelineSection>(m_home.lock()),
                                   m_inbox.lock(), m_sent.lock()}) {
            auto timeline = screen ? screen->timeline() : nullptr;
            if (timeline) timeline->prefetch();
        }
    }
}

void CorvanaAppDelegate::windowSmall() {
    if (m_showTabBar) return;
    m_showTabBar = true;
    moveSectionsToShownContainer();
}

void CorvanaAppDelegate::windowBig() {
    if (!m_showTabBar) return;
    m_showTabBar = false;
    moveSectionsToShownContainer();
}

void CorvanaAppDelegate::moveSectionsToShownContainer() {
    // Only the frame changes with the window's size: the nine stacks move across whole, so what was
    // open in a section (a tweet, a profile, a conversation), its scroll position and the chosen
    // section are all still there in the other layout. Building the sections again would drop them.
    if (!m_sideBar || !m_tabBarController) return;
    std::shared_ptr<kit::ViewController> to;
    if (m_showTabBar) {
        const auto selected = static_cast<int64_t>(m_sideBar->selectedIndex());
        m_sideBar->setViewControllers({});
        m_tabBarController->setViewControllers(m_sections);
        m_tabBarController->setSelectedIndex(selected);
        to = m_tabBarController;
    } else {
        const int64_t selected = std::max<int64_t>(0, m_tabBarController->selectedIndex());
        m_tabBarController->setViewControllers({});
        m_sideBar->setViewControllers(m_sections);
        m_sideBar->setSelectedIndex(static_cast<uint64_t>(selected));
        to = m_sideBar;
    }
    if (m_drawerController) m_drawerController->setCenterViewController(to);
}

void CorvanaAppDelegate::checkNetwork() {
    if (kit::Reachability::instance().isReachable()) return;
    QMBRAlert::instance().alertWithMessage(
        "Sign-in Error",
        "An Internet connection is required to authenticate. When you have a connection, please try again");
}

void CorvanaAppDelegate::updateDrawerBackground(const std::optional<std::string>& url) {
    if (m_backgroundDownload) m_backgroundDownload->cancel();
    m_backgroundDownload.reset();
    if (!m_drawerController) return;
    // A missing banner is stored and passed along as the text "(null)": that is no picture either.
    if (!url || url->empty() || url->find("(null)") != std::string::npos) {
        m_drawerController->setBackgroundImageNamed("header_background");
        return;
    }
    kit::UrlRequest request;
    request.url = *url;
    request.timeoutSeconds = 20;
    auto body = std::make_shared<std::string>();
    std::weak_ptr<CorvanaDrawerViewController> drawer = m_drawerController;
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveData = [body](const std::string& chunk) { body->append(chunk); };
    callbacks.didComplete = [body, drawer](const std::optional<kit::UrlError>& error) {
        auto d = drawer.lock();
        if (!d || error) return;
        if (auto image = kit::Image::decode(*body)) d->setBackgroundImage(image);
    };
    m_backgroundDownload = kit::UrlSession::create(std::move(request), std::move(callbacks));
    if (m_backgroundDownload) m_backgroundDownload->start();
}

bool CorvanaAppDelegate::timelinesLoading() {
    updateSync();
    updatePositions();
    return loading(m_home) || loading(m_mentions) || loading(m_inbox) || areTimelinesActive();
}

void CorvanaAppDelegate::accountDidChange() {
    // Resets every timeline, restarts a running stream and re-reads the drawer's accounts.
    resetTimelines();
    if (m_accountDrawer) m_accountDrawer->reloadInfo();
    if (m_sections.size() > 6) {
        auto nav = std::dynamic_pointer_cast<kit::NavigationController>(m_sections[6]);
        auto profiles = nav && !nav->viewControllers().empty()
                            ? std::dynamic_pointer_cast<QMBRAccountViewController>(nav->viewControllers().front())
                            : nullptr;
        if (profiles && profiles->isViewLoaded()) profiles->getAccounts();
    }
    signInFinished();
}
