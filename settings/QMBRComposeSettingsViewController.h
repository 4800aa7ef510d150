#pragma once
// The hub of everything about writing tweets, and the contacts screen it opens (the size of the
// autocomplete's contact cache, fuzzy matching, the Follow Friday prefix).
#include "settings/UICTableViewController.h"

class QMBRComposeSettingsViewController : public UICTableViewController {
public:
    QMBRComposeSettingsViewController();
    void setupPrototypes() override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
};

class QMBRContactSettingsViewController : public UICTableViewController {
public:
    QMBRContactSettingsViewController();
    void setupPrototypes() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    bool onscreen() const { return m_onscreen; }

protected:
    // The prefix row stores when its editing ends; nothing else is saved on the way out.
    bool reloadsSettingsOnDisappear() const override { return false; }
    bool setsRowAccessories() const override { return false; }

private:
    bool m_onscreen = false;
};
