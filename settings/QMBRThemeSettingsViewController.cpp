/*
 * Lays out the "Look & Feel" rows, most of them tied to a user defaults key, and applies their
 * effects when the screen is left. Loading takes a snapshot of the settings that need extra work,
 * and viewWillDisappear compares the stored values with it to decide on notifications, cache
 * removal and timeline rebuilds. The night theme rule runs on every departure, but the application
 * is re-themed only when the screen is closing and not opening another one. m_isPopping tells the
 * two apart: appearing sets it and selecting a row clears it.
 */
#include "settings/QMBRThemeSettingsViewController.h"

#include "services/CorvanaThemeService.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "settings/QMBRNightThemeRule.h"
#include "settings/QMBRThemeListViewController.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Narrowed to 32 bits to match the snapshot members it is compared with.
int32_t integer(const char* key) { return static_cast<int32_t>(defaults().integerForKey(key)); }

// One source for the whole program, created on first use with the real screen brightness as its
// default. It is returned by reference so that setBrightnessSource can replace it.
QMBRThemeSettingsViewController::BrightnessSource& brightnessSource() {
    static QMBRThemeSettingsViewController::BrightnessSource source = [] { return QMBRNightThemeRule::screenBrightness(); };
    return source;
}

// Shared by the timeline, compose and tweet rows, so a size added here appears in all three.
const std::vector<std::string> kSizes = {"XX-Small / 12pt", "X-Small / 13pt", "Small / 14pt",     "Medium / 15pt",
                                         "Large / 16pt",    "X-Large / 18pt", "XX-Large / 20pt", "XXX-Large / 22pt"};

}  // namespace

// Affects every instance of the screen, and an empty function brings back the default. The stored
// source is therefore never empty and can be called without a check.
void QMBRThemeSettingsViewController::setBrightnessSource(BrightnessSource source) {
    brightnessSource() = source ? std::move(source) : [] { return QMBRNightThemeRule::screenBrightness(); };
}

QMBRThemeSettingsViewController::QMBRThemeSettingsViewController() { setTitle("Look & Feel"); }

void QMBRThemeSettingsViewController::setupPrototypes() {
    // The groups are built once; a later call keeps them, along with the font list read at that
    // time.
    if (!groups().empty()) return;
    // Positions matter to other methods: "Custom Theme Builder" must stay at section 0, row 1 for
    // the selection handler, and the footers go by section number. In the theme rows names and
    // stored values pair up by position, not by size: "Custom Theme" is last in its list but
    // stores 9, after 10 and 11. A theme added to one list needs its value at the same place in
    // the other.
    setGroups({
        G::groupWithCells(
            {P::cellForSelectChange("Theme", {"Light Theme", "Dark Theme", "Dusk Theme", "Pitch Black Theme", "Custom Theme"},
                                    {7, 8, 10, 11, 9}, "uiTheme"),
             P::cellForTitle("Custom Theme Builder"),
             P::cellForSelectChange("Night Theme",
                                    {"Disabled", "Light Theme", "Dark Theme", "Dusk Theme", "Pitch Black Theme", "Custom Theme"},
                                    {0, 7, 8, 10, 11, 9}, "uiNightTheme"),
             P::cellForSelect("Night Activation", {"Time", "Brightness"}, "nightActivation")},
            "Themes"),
        G::groupWithCells({P::cellForSelect("Timeline photos",
                                            {"Disabled", "Small thumbnail", "Full width", "Static Parallax",
                                             "Scrolling Parallax", "Landscape"},
                                            "inlinePhotosint"),
                           P::cellForSwitch("Autoplay Gifs", "autoPlayGifs"),
                           P::cellForSwitch("Autoplay videos", "autoPlayVideos"),
                           P::cellForSwitch("Autoplay wifi only", "autoPlayWifiOnly"),
                           P::cellForSwitch("Autoplay mute videos", "autoPlayMute")},
                          "Media"),
        G::groupWithCells({P::cellForFontSelect("Font Style", QMBRFonts::sharedInstance().fontArray(), "fontType"),
                           P::cellForSelect("Timeline", kSizes, "fontSize"),
                           P::cellForSelect("Compose Screen", kSizes, "composeFontSize"),
                           P::cellForSelect("Tweet View", kSizes, "tweetFontSize")},
                          "Fonts & Text Sizes"),
        G::groupWithCells({P::cellForSwitch("Timeline Links", "autoLink"),
                           P::cellForSelect("Profile photo style", {"Rounded corner", "Circular"}, "avatarStyles"),
                           P::cellForSwitch("Show hidden metadata", "showHiddenMetadata"),
                           P::cellForSwitch("Quick action buttons", "quickActionButtons"),
                           P::cellForSwitch("Embedded Tweets", "quotedTweets"),
                           P::cellForSwitch("Timeline separators", "separator"),
                           P::cellForSelect("Date/time Format", {"12 Hour", "24 Hour", "Relative"}, "relativeTime"),
                           P::cellForSwitch("Color highlights", "timelineHighlights"),
                           P::cellForSelect("Display Name", {"Screen Name", "Full Name", "Both"}, "displayName"),
                           P::cellForSwitch("Bold screen names", "boldUser")},
                          "General Settings"),
    });
}

void QMBRThemeSettingsViewController::loadView() {
    UICTableViewController::loadView();
    // These are the values at loading, before the user can change a row. A switch turned off and
    // on again before leaving equals its snapshot and triggers nothing.
    m_fontSetting = integer("fontSize");
    m_fontTypeSetting = integer("fontType");
    m_timeSetting = integer("relativeTime");
    m_photoSetting = integer("inlinePhotosint");
    m_avatarStyle = integer("avatarStyles");
    m_metaData = defaults().boolForKey("showHiddenMetadata");
    m_autoLink = defaults().boolForKey("autoLink");
    m_quickActionButtons = defaults().boolForKey("quickActionButtons");
}

void QMBRThemeSettingsViewController::viewDidLoad() {
    UICTableViewController::viewDidLoad();
    // The theme the interface shows at this moment. It is updated only after a re-theme, so a
    // difference from the stored key means that one is still due.
    m_theme = integer(QMBRColors::kThemeUseKey);
}

void QMBRThemeSettingsViewController::viewWillAppear(bool animated) {
    // Set again on each appearance, because returning from a chooser or the theme list makes
    // closing the next likely departure.
    m_isPopping = true;
    UICTableViewController::viewWillAppear(animated);
}

// Sections without a footer, such as the fonts in section 2, return an empty string.
std::string QMBRThemeSettingsViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    switch (section) {
        case 0: return "After changing some settings we recommend closing Corvana and then opening it again.";
        case 1:
            return "Parallax image preview types are only designed for larger screens. You may need to restart the app "
                   "after changing some of the auto play settings";
        case 3:
            return "Tweet metadata is hidden by default but can be enabled through the setting above. This will show "
                   "prefixed mentioned usernames in replies and Twitter image and status links attached to Tweets at "
                   "the end.  Toggling this feature will empty the cache and reload it.";
        default: return {};
    }
}

void QMBRThemeSettingsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    // Cleared before the base class handles the tap, since that may already open another screen
    // and viewWillDisappear has to see the new value.
    m_isPopping = false;
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
    // The base class gets this tap too; the push of the theme list is added here because the row
    // is a plain title with no setting behind it.
    if (path.section == 0 && path.row == 1) {
        if (auto* nav = navigationController())
            nav->pushViewController(std::make_shared<QMBRThemeListViewController>(), true);
    }
}

std::shared_ptr<kit::TableViewCell> QMBRThemeSettingsViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    auto cell = UICTableViewController::tableViewCellForRowAtIndexPath(table, path);
    // Runs after the base class has set up the cell, so the indicator replaces any accessory
    // chosen there. Rows of other types keep theirs.
    if (std::dynamic_pointer_cast<UICPrototypeTableCellSelect>(prototypeAt(path)))
        cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

// Timelines take the new theme before the interface is reset. Without a theme service nothing
// happens.
void QMBRThemeSettingsViewController::rebuildTimelines() {
    if (auto theme = CorvanaThemeService::shared()) {
        theme->changeTimelineTheme();
        theme->resetUI();
    }
}

void QMBRThemeSettingsViewController::viewWillDisappear(bool animated) {
    UICTableViewController::viewWillDisappear(animated);
    defaults().synchronize();
    // Reloaded before the comparisons below, so that timelines rebuilt there find the new settings
    // in the configuration.
    QMBRConfiguration::instance().reload();
    auto& center = kit::NotificationCenter::defaultCenter();
    // Steps compared with the values of loading, which they leave as they were.
    if (defaults().boolForKey("showHiddenMetadata") != m_metaData) {
        // The cache goes first, otherwise the rebuild could show timelines stored under the old
        // setting.
        QMBRCache::removeCachedTimelines();
        rebuildTimelines();
    }
    // Each setting is tested by itself, so two changed settings rebuild twice.
    if (defaults().boolForKey("quickActionButtons") != m_quickActionButtons) rebuildTimelines();
    if (defaults().boolForKey("autoLink") != m_autoLink) rebuildTimelines();
    if (integer("avatarStyles") != m_avatarStyle) rebuildTimelines();
    if (integer("inlinePhotosint") != m_photoSetting) rebuildTimelines();
    // Font and time settings remember what they announced.
    if (integer("fontSize") != m_fontSetting) {
        center.post("fontSizeChanged");
        center.post("themeChanged");
        // With size 2 at loading and 4 now, this departure announces the change and stores 4; the
        // next one compares 4 with 4 and stays quiet.
        m_fontSetting = integer("fontSize");
        rebuildTimelines();
    }
    if (integer("fontType") != m_fontTypeSetting) {
        center.post("fontSizeChanged");
        center.post("themeChanged");
        m_fontTypeSetting = integer("fontType");
        rebuildTimelines();
    }
    // The time format uses the same two notifications as the fonts but does not rebuild the
    // timelines.
    if (integer("relativeTime") != m_timeSetting) {
        center.post("fontSizeChanged");
        center.post("themeChanged");
        m_timeSetting = integer("relativeTime");
    }
    // The theme in use differs from the one the interface was last themed with (a custom theme
    // was installed, or a chooser's departure already applied the rule): the day theme first, then
    // the rule decides.
    bool themeChanged = false;
    if (integer(QMBRColors::kThemeUseKey) != m_theme) {
        // Starts again from the day theme, so the rule below decides from the user's choice and
        // not from a night theme left by an earlier run. After a custom theme was installed both
        // keys already hold the custom value, so this changes nothing and only the flag below
        // matters.
        defaults().setInteger(defaults().integerForKey("uiTheme"), QMBRColors::kThemeUseKey);
        themeChanged = true;
    }
    // Called on every departure, even when the key above did not differ, because time or
    // brightness alone can call for another theme. The first pair of parentheses fetches the
    // source, the second reads the brightness, which may be absent.
    if (QMBRNightThemeRule::applyNow(brightnessSource()())) themeChanged = true;
    // A second write-out, because the day theme or the rule may have changed the defaults since
    // the first.
    defaults().synchronize();
    // When a chooser is being opened the re-theme waits and m_theme keeps its old value. If 7 was
    // shown and 9 is now stored, the difference is still there at closing and is handled then.
    if (themeChanged && m_isPopping) {
        // Remembered as the theme the interface now shows, so closing again re-themes nothing.
        m_theme = integer(QMBRColors::kThemeUseKey);
        // Settings first, then colours, then the notification and the rebuild, so whatever redraws
        // last works from the new theme.
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
        center.post("themeChanged");
        rebuildTimelines();
    }
}
