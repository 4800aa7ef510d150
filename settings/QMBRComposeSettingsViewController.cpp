/*
 * Builds the compose settings hub and its contacts screen from row prototypes. A tap on the hub is
 * resolved by the row's title: the matching action either creates a screen, which is pushed once
 * the lookup is over, or presents one modally itself. Switch and select rows have no action here
 * and are left to the base class, which is called for each tap. The contacts screen adds footers
 * and tracks whether it is showing.
 */
#include "settings/QMBRComposeSettingsViewController.h"

#include "cells/QMBRMenu.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"
#include "settings/QMBRBufferSettingsViewController.h"
#include "settings/QMBRMediaSettingsViewController.h"
#include "settings/QMBRPostOptionsConfigTableViewController.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

namespace {

// A row's action that makes the screen to push once the row is handled.
template <class Screen>
std::function<void()> composeSettingsPush(std::shared_ptr<kit::ViewController>& into) {
    // Holds a reference to the caller's local variable, so the action must run before that
    // function returns and must never be stored. Building the screen inside the action means that
    // only the chosen one is created, not one for each row.
    return [&into] { into = std::make_shared<Screen>(); };
}

}  // namespace

QMBRComposeSettingsViewController::QMBRComposeSettingsViewController() { setTitle("Compose Settings"); }

void QMBRComposeSettingsViewController::setupPrototypes() {
    // Keeps the groups from the first call, so calling this again does not rebuild the rows. The
    // titles below are also the keys used in tableViewDidSelectRowAtIndexPath; changing one means
    // changing the other.
    if (!groups().empty()) return;
    setGroups({G::groupWithCells({P::cellForTitle("Photos & videos"), P::cellForTitle("Link shortening"),
                                  P::cellForTitle("Buffer"),
                                  P::cellForSelect("GIF Provider", {"Giphy", "Tenor"}, "gifProvider")},
                                 "Services"),
               G::groupWithCells({P::cellForTitle("Compose Toolbar"), P::cellForTitle("Contacts"),
                                  P::cellForSwitch("Compose on startup", "openInCompose"),
                                  P::cellForTitle("Tweet footer"), P::cellForSwitch("Geotag all", "geoAll"),
                                  P::cellForSwitch("Precise location", "preciseLocation"),
                                  P::cellForTitle("Keyboard"), P::cellForTitle("Retweets"),
                                  P::cellForSelect("Split Tweet format", {"Suffix: (part 1)", "RodozevAdezo: 1/"},
                                                   "splitFormat")},
                                 "Compose screen")});
}

void QMBRComposeSettingsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                       const kit::IndexPath& path) {
    auto prototype = prototypeAt(path);
    // A path without a prototype gives an empty title, which equals none of the titles added
    // below.
    const std::string title = prototype ? prototype->title() : std::string();
    std::shared_ptr<kit::ViewController> pushed;
    // Each row that opens something, with what it opens; chosen at once, so the actions may hold `this`.
    QMBRMenu rows;
    // Only the tapped section's rows are added, so a title needs to be unique within its section,
    // not across the whole screen.
    if (path.section == 0) {
        rows.add("Photos & videos", composeSettingsPush<QMBRMediaSettingsViewController>(pushed))
            .add("Link shortening", composeSettingsPush<QMBRLinkSettingsViewController>(pushed))
            .add("Buffer", composeSettingsPush<QMBRBufferSettingsViewController>(pushed));
    } else {
        rows.add("Contacts", composeSettingsPush<QMBRContactSettingsViewController>(pushed))
            .add("Keyboard", composeSettingsPush<QMBRKeyboardSettingsViewController>(pushed))
            .add("Retweets", composeSettingsPush<QMBRRetweetSettingsViewController>(pushed))
            .add("Compose Toolbar",
                 [this] {
                     // This screen comes inside its own navigation controller, whose bar has to be
                     // coloured here before it is presented; it does not share the bar of the
                     // current stack.
                     auto nav = QMBRPostOptionsConfigTableViewController::makeNavigationController();
                     QMBRColors::instance().styleNavigationBar(*nav->navigationBar());
                     nav->navigationBar()->setTranslucent(false);
                     presentViewController(nav, true);
                 })
            .add("Tweet footer", [this] {
                corvanaPresentSettingsModally(*this, std::make_shared<QMBRFooterSettingViewController>(), true);
            });
    }
    rows.choose(title);
    // The pointer is set only by the rows that push. "Compose Toolbar" and "Tweet footer" present
    // their screens themselves and leave it null, so nothing is pushed for them. Without a
    // navigation controller, a newly made screen is simply released.
    if (auto* nav = navigationController(); pushed && nav) nav->pushViewController(pushed, true);
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
}

QMBRContactSettingsViewController::QMBRContactSettingsViewController() { setTitle("Contacts"); }

void QMBRContactSettingsViewController::setupPrototypes() {
    // The first call's groups are kept. Because "contactPages" holds a position in the list and
    // not the number shown, inserting or reordering sizes would silently give an already stored
    // choice another meaning; such a change has to be made together with the loader.
    if (!groups().empty()) return;
    // The index is stored: the contacts loader turns it into a number of pages.
    setGroups({G::groupWithCells({P::cellForSelect("Cache Number",
                                                   {"100", "200", "300", "400", "500", "600", "700", "800", "900",
                                                    "1000", "1500", "2000", "3000", "5000"},
                                                   "contactPages")},
                                 "Contacts Pre-load"),
               G::groupWithCells({P::cellForSwitch("Fuzzy matching", "fuzzyMatching")}, "Autocomplete"),
               G::groupWithCells({P::cellForTextInput("Prefix", "#FF", "ffText")}, "Follow Friday")});
}

void QMBRContactSettingsViewController::viewDidAppear(bool animated) {
    UICTableViewController::viewDidAppear(animated);
    // Set once the appearance has finished and cleared only after the screen is gone, so
    // onscreen() is still true while the screen is animating away.
    m_onscreen = true;
}

void QMBRContactSettingsViewController::viewDidDisappear(bool animated) {
    UICTableViewController::viewDidDisappear(animated);
    m_onscreen = false;
}

// By the rule in the first text, the largest choice of 5000 contacts costs 5000 / 100 = 50 calls,
// a seventh of the 350 it names. The Follow Friday section falls to the default and has no footer.
std::string QMBRContactSettingsViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    switch (section) {
        case 0:
            return "Number of contacts to automatically load into the contacts cache on the compose screen. For every "
                   "100 contacts, an additional API call is required towards your hourly limit of 350";
        case 1:
            return "Fuzzy matching for autocomplete allows you to be very vague with autocomplete, for example to "
                   "autocomplete @corvana you can type @cvn and it'll find the right contact";
        default: return {};
    }
}
