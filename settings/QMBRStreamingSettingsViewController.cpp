/*
 * Builds four settings screens, each a table whose rows are prototype cells pairing a label with a
 * settings key. A screen fills its groups in setupPrototypes and adds its own footer text where it
 * has one, while the base class runs the table. The refresh screen also seeds its switches before
 * loading and passes control to the stream service when it goes away. The web browser screen leads
 * on to the previews screen through its first row.
 */
#include "settings/QMBRStreamingSettingsViewController.h"

#include "services/CorvanaStreamService.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

QMBRStreamingSettingsViewController::QMBRStreamingSettingsViewController() { setTitle("Streaming"); }

void QMBRStreamingSettingsViewController::setupPrototypes() {
    // Groups that are already filled stay as they are, so a repeated call neither rebuilds nor
    // doubles the rows. The other screens here keep the same rule.
    if (!groups().empty()) return;
    setGroups({G::groupWithCells({P::cellForSwitch("Streaming", "useStreaming"),
                                  P::cellForSwitch("Pin to Top", "streamingPin"),
                                  P::cellForSwitch("Stream Over Cell Connection", "streamingCell"),
                                  P::cellForSwitch("Prevent Screen Locking", "preventScreenLock")},
                                 "Streaming")});
}

std::string QMBRStreamingSettingsViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    // There is one group, section 0; another section number gets an empty footer.
    if (section != 0) return {};
    return "Enabling streaming gives you instant updates without the need to refresh your timeline whilst you are in "
           "the app.\n\nBy default this only works over a WiFi network. If you enable streaming over cellular networks "
           "please be aware that this setting will use more data that usual from your plan.\n\n'Pin to Top' is only "
           "active if you are already at the top of your timeline";
}

QMBRAutoRefreshSettingsViewController::QMBRAutoRefreshSettingsViewController() { setTitle("Timeline Refresh"); }

void QMBRAutoRefreshSettingsViewController::loadView() {
    auto& d = kit::UserDefaults::standardUserDefaults();
    // refreshHome stands for all three switches: when it has no value, all three are written as
    // false, even if one of the others was already stored. Once it holds a value, including false,
    // this block is skipped, so choices made on this screen survive later visits.
    if (d.objectForKey("refreshHome").isNull()) {
        d.setBool(false, "refreshDms");
        d.setBool(false, "refreshHome");
        d.setBool(false, "refreshMentions");
        d.synchronize();
    }
    // The base loads last, so whatever it reads from the defaults while building the view finds
    // the seeded values.
    UICTableViewController::loadView();
}

void QMBRAutoRefreshSettingsViewController::setupPrototypes() {
    if (!groups().empty()) return;
    // Each label names the interval the settings cache turns its index into.
    setGroups({G::groupWithCells({P::cellForSelect("Refresh interval",
                                                   {"Disabled", "1 Minute", "1.5 Minutes", "2 Minutes", "3 Minutes",
                                                    "5 Minutes", "10 Minutes", "15 Minutes", "30 Minutes"},
                                                   "refreshInterval")},
                                 "Automatic Refresh"),
               G::groupWithCells({P::cellForSelect("Refresh on Wake", {"Always", "Never"}, "refreshWake"),
                                  P::cellForSwitch("Refresh Home", "refreshHome"),
                                  P::cellForSwitch("Refresh Mentions", "refreshMentions"),
                                  P::cellForSwitch("Refresh Messages", "refreshDms")},
                                 "Refresh on Wake")});
}

void QMBRAutoRefreshSettingsViewController::viewWillDisappear(bool animated) {
    UICTableViewController::viewWillDisappear(animated);
    // The stream service is asked to set up its automatic refresh as the screen leaves, after the
    // base has done its own work. With no shared service the step is skipped.
    if (auto stream = CorvanaStreamService::shared()) stream->setupAutoRefresh();
}

std::string QMBRAutoRefreshSettingsViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    // Section 0, the interval, has no footer. The text belongs to section 1, where the wake choice
    // and the three timeline switches are.
    if (section != 1) return {};
    return "Which timelines should auto-update regularly or when you switch to them after a period of inactivity. "
           "Please note: this may cause you to be rate limited by Twitter more regularly\n\n";
}

QMBRTweetSettingsViewController::QMBRTweetSettingsViewController() { setTitle("Web Browser"); }

void QMBRTweetSettingsViewController::setupPrototypes() {
    if (!groups().empty()) return;
    // Mobilizer must stay the first row of the first group, because the selection handler
    // recognises it by position and not by its title. It is a plain title row with no settings key
    // of its own.
    setGroups({G::groupWithCells(
        {P::cellForTitle("Mobilizer"),
         P::cellForSelect("Open Web pages",
                          {"Embedded browser", "In the default browser", "In Chrome (if available)", "Page view"},
                          "browserMode")},
        "Web browser")});
}

void QMBRTweetSettingsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                      const kit::IndexPath& path) {
    // The base sees every tap first, and only section 0, row 0 gets the extra step of pushing the
    // previews screen. A tap on "Open Web pages" is row 1 and so ends with the base. Outside a
    // navigation controller nothing is pushed.
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
    if (path.section == 0 && path.row == 0) {
        if (auto* nav = navigationController())
            nav->pushViewController(std::make_shared<QMBRMobilizerSettingsViewController>(), true);
    }
}

QMBRMobilizerSettingsViewController::QMBRMobilizerSettingsViewController() { setTitle("Web Page Previews"); }

void QMBRMobilizerSettingsViewController::setupPrototypes() {
    if (!groups().empty()) return;
    setGroups({G::groupWithCells({P::cellForSelect("Mobilizer", {"Disabled", "Reader view", "Corvana Reader"},
                                                   "mobilizerBrowserMode"),
                                  P::cellForSwitch("Web page previews", "showTweetPreviews")},
                                 "Previews")});
}

std::string QMBRMobilizerSettingsViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    // Shown under the one group: the hint explains both rows.
    if (section != 0) return {};
    return "You can opt to use mobilizer either for all web pages, tweet view previews or both";
}
