#pragma once
// The accessibility options: spoken hashtags and image descriptions.
#include "settings/UICTableViewController.h"

class QMBRAccessibilitySettingsViewController : public UICTableViewController {
public:
    QMBRAccessibilitySettingsViewController();
    void setupPrototypes() override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
};
