#pragma once
// "Timeline Behaviour" and the two screens it opens, "Paging" and "Timeline Gaps": how timelines
// refresh, page, fill gaps, sync their read position and mark tweets read.
#include "settings/UICTableViewController.h"

class QMBRBehaviourSettingsViewController : public UICTableViewController {
public:
    QMBRBehaviourSettingsViewController();
    void setupPrototypes() override;
    void viewWillDisappear(bool animated) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
};

class QMBRPagingSettingsViewController : public UICTableViewController {
public:
    QMBRPagingSettingsViewController();
    void setupPrototypes() override;
};

class QMBRGapSettingsViewController : public UICTableViewController {
public:
    QMBRGapSettingsViewController();
    void setupPrototypes() override;
};
