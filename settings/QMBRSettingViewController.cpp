/*
 * Shows the top settings table and opens a sub-screen for the chosen row. Row titles tie it
 * together: setupPrototypes writes them, tableViewDidSelectRowAtIndexPath picks one, and open
 * looks it up in screenMakers to create and push the screen. Streaming and autoLink are remembered
 * when the view loads and compared with the user defaults at every disappearance, so the rest of
 * the app is notified only of real changes. Section numbers follow the group order and are shared
 * by the headers, the footers and the selection code.
 */
#include "settings/QMBRSettingViewController.h"

#include "cells/QMBRMenu.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "model/QMBRAccelerometerSensor.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "settings/QMBRAboutSettingsViewController.h"
#include "settings/QMBRAccessibilitySettingsViewController.h"
#include "settings/QMBRBehaviourSettingsViewController.h"
#include "settings/QMBRCacheSettingsViewController.h"
#include "settings/QMBRComposeSettingsViewController.h"
#include "settings/QMBRFilterViewController.h"
#include "settings/QMBRMediaSettingsViewController.h"
#include "settings/QMBRMufflesViewController.h"
#include "settings/QMBRProxyViewController.h"
#include "settings/QMBRPushViewController.h"
#include "settings/QMBRStreamingSettingsViewController.h"
#include "settings/QMBRThemeSettingsViewController.h"
#include "services/CorvanaScreenFactory.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Yields a function that creates a new T at each call, so no sub-screen exists until its row is
// opened and no state carries over from an earlier visit.
template <class T>
QMBRSettingViewController::ScreenMaker maker() {
    return [] { return std::static_pointer_cast<kit::ViewController>(std::make_shared<T>()); };
}

// Decides whether the last group has a second row; below 10.3 only the "About" row is there.
bool reviewOffered() { return kit::DeviceInfo::current().systemVersionNumber() >= 10.3; }

}  // namespace

// Slashes at the end of the base are removed and exactly one is put back for the default page. A
// page named by "corvana.reviewPage" is returned as it stands, without this trimming.
std::string QMBRSettingViewController::reviewPage() {
    std::string base = kit::deployment::value("corvana.webBase", "http://www.corvana.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return kit::deployment::value("corvana.reviewPage", base + "/");
}

namespace {

}  // namespace

QMBRSettingViewController::QMBRSettingViewController() { setTitle("Settings"); }

// The root is created through make_shared because viewDidLoad calls shared_from_this, which needs
// an owning shared_ptr.
std::shared_ptr<kit::NavigationController> QMBRSettingViewController::makeSettingsNavigationController() {
    auto nav = kit::NavigationController::initWithRootViewController(std::make_shared<QMBRSettingViewController>());
    nav->setModalPresentationStyle(kit::ModalPresentationStyle::FormSheet);
    return nav;
}

// Built at the first call and shared from then on. The keys must equal the row titles letter for
// letter, since a title that is not found opens nothing. A new screen therefore needs both a row
// in setupPrototypes and an entry here, unless the selection code names its key directly.
const std::map<std::string, QMBRSettingViewController::ScreenMaker>& QMBRSettingViewController::screenMakers() {
    static const std::map<std::string, ScreenMaker> makers = {
        {"About", maker<QMBRAboutSettingsViewController>()},
        {"Proxy", maker<QMBRProxyViewController>()},
        {"Sound & Haptic", maker<QMBRSoundSettingsViewController>()},
        {"Compose", maker<QMBRComposeSettingsViewController>()},
        {"Accessibility", maker<QMBRAccessibilitySettingsViewController>()},
        {"Cache Settings", maker<QMBRCacheSettingsViewController>()},
        {"Streaming", maker<QMBRStreamingSettingsViewController>()},
        {"Web Browser", maker<QMBRTweetSettingsViewController>()},
        {"Mute Filters", maker<QMBRFilterViewController>()},
        {"Look & Feel", maker<QMBRThemeSettingsViewController>()},
        {"Timeline Behaviour", maker<QMBRBehaviourSettingsViewController>()},
        {"Notifications", maker<QMBRPushViewController>()},
        {"Muffled Users & Tweets", maker<QMBRMufflesViewController>()},
    };
    return makers;
}

void QMBRSettingViewController::setupPrototypes() {
    if (!groups().empty()) return;
    // This title contains the version, so it can't serve as a key in screenMakers; the selection
    // code goes by row number in this section.
    std::vector<std::shared_ptr<UICPrototypeTableCell>> about = {
        P::cellForTitle("About Corvana for Linux v" + kit::Bundle::mainBundle().version() + " 64bit")};
    if (reviewOffered()) about.push_back(P::cellForTitle("Review us on the web"));
    // The order fixes the section numbers 0 to 5 used in the header, footer and selection methods.
    // Inserting a group in the middle would shift the later ones and send taps to the wrong case.
    setGroups({G::groupWithCells({P::cellForTitle("Cache Settings"), P::cellForTitle("Proxy")}),
               G::groupWithCells({P::cellForTitle("Look & Feel"), P::cellForTitle("Timeline Behaviour"),
                                  P::cellForTitle("Sound & Haptic")}),
               G::groupWithCells({P::cellForTitle("Notifications")}),
               G::groupWithCells({P::cellForTitle("Mute Filters"), P::cellForTitle("Muffled Users & Tweets")}),
               G::groupWithCells({P::cellForTitle("Streaming"), P::cellForTitle("Compose"),
                                  P::cellForTitle("Web Browser"), P::cellForTitle("Accessibility"),
                                  P::cellForTitle("Device & Privacy Settings")}),
               G::groupWithCells(std::move(about))});
}

void QMBRSettingViewController::loadView() {
    // The starting value against which viewWillDisappear later detects a change of the link mode.
    m_autoLinkMode = defaults().boolForKey("autoLink");
    UICTableViewController::loadView();
}

void QMBRSettingViewController::viewDidLoad() {
    UICTableViewController::viewDidLoad();
    // The same kind of starting value for streaming. Without it, a user who already streams would
    // cause a "streamingChanged" at the first disappearance, because the member begins as false.
    m_stream = defaults().boolForKey("useStreaming");
    // Weak because the controller holds its navigation item, which holds the button and this
    // handler; a strong pointer would close the circle.
    std::weak_ptr<QMBRSettingViewController> weak =
        std::static_pointer_cast<QMBRSettingViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Done,
                                                                              [weak](kit::BarButtonItem&) {
                                                                                  if (auto s = weak.lock())
                                                                                      s->dismissViewControllerAnimated(true);
                                                                              }));
}

void QMBRSettingViewController::viewWillAppear(bool animated) {
    UICTableViewController::viewWillAppear(animated);
    // Brings the navigation bar back if it was hidden when this screen returns, as the way back
    // and the Done button sit on it.
    if (auto* nav = navigationController(); nav && nav->isNavigationBarHidden()) nav->setNavigationBarHidden(false);
    // Makes the table ask for its texts again, so the footer of section 2 reflects a token that
    // came or went while a sub-screen was open.
    tableView()->reloadData();
}

// For theme value 9 the choice depends on whether a bar tint colour exists, not on how dark the
// bar is: with a tint the style is Default, without one LightContent. For other values a dark bar
// gets light content and a light bar the default.
QMBRStatusBarStyle QMBRSettingViewController::statusBarStyleForPalette() {
    const auto& colors = QMBRColors::instance();
    if (defaults().integerForKey("uiThemeUse") == 9)
        return colors.navBarTintColor() ? QMBRStatusBarStyle::Default : QMBRStatusBarStyle::LightContent;
    return colors.navBarIsDark() ? QMBRStatusBarStyle::LightContent : QMBRStatusBarStyle::Default;
}

void QMBRSettingViewController::viewWillDisappear(bool) {
    // These run on every disappearance, a pushed sub-screen included; the remembered values make
    // each change announced once.
    QMBRConfiguration::instance().reload();
    auto& center = kit::NotificationCenter::defaultCenter();
    // Take streaming on at load. Opening the Streaming screen runs this method with on against on,
    // so nothing is posted. If the user switches it off there and comes back, the next
    // disappearance finds off against on, posts once and remembers off.
    const bool streaming = defaults().boolForKey("useStreaming");
    if (streaming != m_stream) {
        m_stream = streaming;
        center.post("streamingChanged");
    }
    defaults().synchronize();
    // A change of the link mode is announced as both a font size and a theme change, so observers
    // of either notification react to it.
    if (defaults().boolForKey("autoLink") != m_autoLinkMode) {
        center.post("fontSizeChanged");
        center.post("themeChanged");
        m_autoLinkMode = defaults().integerForKey("autoLink") != 0;
    }
    QMBRAccelerometerSensor::sharedInstance().updateByConfiguration();
    // Kept for statusBarStyle(), which therefore returns the choice made at the last disappearance
    // and not a live value.
    m_statusBarStyle = statusBarStyleForPalette();
}

// Sections 2 and 5 have no case of their own and share the default heading.
std::string QMBRSettingViewController::tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) {
    switch (section) {
        case 0: return "General";
        case 1: return "Interface";
        case 3: return "Filters";
        case 4: return "General Settings";
        default: return "Corvana";
    }
}

std::string QMBRSettingViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    if (section != 2) return {};
    return defaults().stringForKey("deviceToken") ? "Push Configured" : "No push notification token received from the push service";
}

// Does nothing for an unknown title or when the screen is not inside a navigation controller. The
// title is checked first, so a screen is created only if it can be pushed.
void QMBRSettingViewController::open(const std::string& title) {
    const auto& makers = screenMakers();
    auto it = makers.find(title);
    if (it == makers.end()) return;
    if (auto* nav = navigationController()) nav->pushViewController(it->second(), true);
}

void QMBRSettingViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    auto prototype = prototypeAt(path);
    // A path without a prototype gives an empty title; open finds no screen for it and returns.
    const std::string title = prototype ? prototype->title() : std::string();
    switch (path.section) {
        case 0:
        case 1:
        case 4:
        {
            // Rows open the screen of their own name, except these.
            QMBRMenu exceptions;
            // The desktop has no settings page per application: what the app may do on this
            // machine (its notifications) is set on its own screen.
            exceptions.add("Device & Privacy Settings", [this] { open("Notifications"); });
            // Titles listed as exceptions are handled by choose, and the rest fall through to
            // open. "Proxy" is not listed, so it opens the screen stored under "Proxy", while
            // "Device & Privacy Settings" has no entry in screenMakers and would open nothing
            // without its exception.
            if (!exceptions.choose(title)) open(title);
            break;
        }
        case 2: open("Notifications"); break;
        // Goes by position: row 0 is the mute filters and the other row the muffled users, in the
        // order given in setupPrototypes.
        case 3: open(path.row == 0 ? "Mute Filters" : "Muffled Users & Tweets"); break;
        case 5:
            if (path.row == 0) {
                open("About");
            } else if (path.row == 1) {
                // No store prompt on the desktop: the maker's page, where reviews are left, opens
                // in the desktop's browser after this tap, or here in the app's own browser when no
                // application on the desktop takes web links.
                const std::string page = reviewPage();
                // The work is queued on the main run loop and may run after this screen has
                // closed. The page is copied into it and the controller held weakly, so the
                // fallback browser is pushed only if the screen still exists.
                std::weak_ptr<kit::ViewController> weak = shared_from_this();
                kit::RunLoop::main().post([page, weak] {
                    if (kit::Application::sharedApplication().openURL(page)) return;
                    if (auto self = weak.lock())
                        CorvanaScreenFactory::push(*self, "browser", kit::Value(kit::Value::Dictionary{{"url", kit::Value(page)}}));
                });
            }
            break;
        default: break;
    }
    // The base class handles the selection last, after the sub-screen has been pushed.
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
}
