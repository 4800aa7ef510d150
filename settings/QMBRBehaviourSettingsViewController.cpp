/*
 * Lays out the timeline behaviour settings and two of the screens they lead to, gaps and paging.
 * Each screen gives its rows once in setupPrototypes, where switches and selections name the
 * setting they stand for, while plain title rows open further screens. Taps are resolved by row
 * number in the first group, so the layout and the tap handler have to agree. Leaving the main
 * screen has the accelerometer sensor take up the shake setting.
 */
#include "settings/QMBRBehaviourSettingsViewController.h"

#include "kit/ui/NavigationController.h"
#include "model/QMBRAccelerometerSensor.h"
#include "settings/QMBRInstaPaperViewController.h"
#include "settings/QMBRStreamingSettingsViewController.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

QMBRBehaviourSettingsViewController::QMBRBehaviourSettingsViewController() { setTitle("Timeline Behaviour"); }

void QMBRBehaviourSettingsViewController::setupPrototypes() {
    // Keeps the groups of an earlier call instead of building them again.
    if (!groups().empty()) return;
    // Rows 0, 1, 2 and 6 of the first group are the ones that open a screen. A row inserted before
    // "Read later" would shift it from 6 to 7 and needs the same change in the tap handler.
    setGroups({
        G::groupWithCells({P::cellForTitle("Refreshing"), P::cellForTitle("Gaps"), P::cellForTitle("Paging"),
                           P::cellForSwitch("Expand long tweets", "autoExpand"),
                           P::cellForSwitch("Hide navbar on scroll", "hideNavSwipe"),
                           P::cellForSelect("Shake", {"Disabled", "Fullscreen", "Refresh timeline"}, "shakeMode"),
                           P::cellForTitle("Read later")},
                          "Timeline Behaviour"),
        G::groupWithCells({P::cellForSelect("Services", {"None", "Corvana Cloud", "TweetMarker"}, "syncType"),
                           P::cellForSwitch("Scroll to Marker", "scrollToMarker"),
                           P::cellForSwitch("Visual Marker", "showMarker")},
                          "Timeline Sync"),
        G::groupWithCells({P::cellForSelect("Mark as read",
                                            {"Scrolling only", "On tab change", "Pull down refresh", "Scroll to top"},
                                            "markReadHandler"),
                           P::cellForSwitch("Unread tracker", "tlTracker"),
                           P::cellForSelect("Tracker Type", {"Instant", "Delayed"}, "trackerType")},
                          "Unread Tweets"),
    });
}

void QMBRBehaviourSettingsViewController::viewWillDisappear(bool animated) {
    // The base class gets its turn before the sensor reads the configuration.
    UICTableViewController::viewWillDisappear(animated);
    // Shake detection follows the setting at once.
    QMBRAccelerometerSensor::sharedInstance().updateByConfiguration();
}

std::string QMBRBehaviourSettingsViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    // Only the middle group, Timeline Sync, has a footer; it explains the two services that can be
    // chosen besides None.
    if (section != 1) return {};
    return "Corvana Cloud syncs your read position in your timelines and DMs across other instances of Corvana\n\n"
           "TweetMarker syncs the read position with any Twitter client that also supports TweetMarker";
}

void QMBRBehaviourSettingsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                         const kit::IndexPath& path) {
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
    if (path.section != 0) return;
    std::shared_ptr<kit::ViewController> next;
    // Rows 3 to 5, two switches and the shake selection, match no branch: next stays null and
    // nothing is pushed.
    if (path.row == 0) next = std::make_shared<QMBRAutoRefreshSettingsViewController>();
    else if (path.row == 1) next = std::make_shared<QMBRGapSettingsViewController>();
    else if (path.row == 2) next = std::make_shared<QMBRPagingSettingsViewController>();
    else if (path.row == 6) next = std::make_shared<QMBRInstaPaperViewController>();
    // Both pointers are checked, since the screen may also be without a navigation controller.
    if (auto* nav = navigationController(); next && nav) nav->pushViewController(next, true);
}

QMBRPagingSettingsViewController::QMBRPagingSettingsViewController() { setTitle("Paging"); }

void QMBRPagingSettingsViewController::setupPrototypes() {
    if (!groups().empty()) return;
    setGroups({G::groupWithCells({P::cellForSwitch("Auto paging", "showMoreTweetMode"),
                                  P::cellForSelect("Tweets per page", {"20 tweets", "50 tweets", "100 tweets", "200 tweets"},
                                                   "fetchCount")},
                                 "Paging")});
}

QMBRGapSettingsViewController::QMBRGapSettingsViewController() { setTitle("Timeline Gaps"); }

void QMBRGapSettingsViewController::setupPrototypes() {
    if (!groups().empty()) return;
    setGroups({G::groupWithCells({P::cellForSelect("Gap position", {"Above gap", "Below gap"}, "gapOrder"),
                                  P::cellForSelect("Gap filling", {"Manual", "Automatic"}, "gapAutoLoad")},
                                 "Gap Detection")});
}
