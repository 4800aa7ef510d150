/*
 * Fills a settings table with one group of two switches, each tied to a setting by its key, and
 * explains image descriptions below it.
 */
#include "settings/QMBRAccessibilitySettingsViewController.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

QMBRAccessibilitySettingsViewController::QMBRAccessibilitySettingsViewController() { setTitle("Accessibility"); }

void QMBRAccessibilitySettingsViewController::setupPrototypes() {
    // A second call finds the group in place and leaves it alone.
    if (!groups().empty()) return;
    setGroups({G::groupWithCells({P::cellForSwitch("Pronounce # as 'hashtag'", "extHashtag"),
                                  P::cellForSwitch("Compose image descriptions", "extAltText")},
                                 "Accessibility")});
}

std::string QMBRAccessibilitySettingsViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    return section == 0 ? "Adds the ability to describe images for the visually impaired" : std::string();
}
