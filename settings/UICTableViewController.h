#pragma once
// The base of every settings screen: a grouped table answered entirely from its `groups`, which a
// screen builds once in setupPrototypes. Tapping a list row pushes the matching chooser. The common
// life cycle: rows built when the view loads, table reloaded on every appearance, defaults
// synchronized and the settings cache reloaded whenever the screen disappears.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"
#include "settings/UICPrototypeTableCell.h"

class UICTableViewController : public kit::TableViewController {
public:
    explicit UICTableViewController(kit::TableViewStyle style = kit::TableViewStyle::Grouped)
        : kit::TableViewController(style) {}

    const std::vector<std::shared_ptr<UICPrototypeTableGroup>>& groups() const { return m_groups; }
    void setGroups(std::vector<std::shared_ptr<UICPrototypeTableGroup>> g) { m_groups = std::move(g); }
    // The prototype of a row, or null outside the groups.
    std::shared_ptr<UICPrototypeTableCell> prototypeAt(const kit::IndexPath& path) const;

    // Hooks of the concrete screens.
    virtual void setupPrototypes() {}
    virtual void setupNavButtons() {}
    virtual void doneButtonPushed();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int64_t numberOfSectionsInTableView(kit::TableView&) override { return static_cast<int64_t>(m_groups.size()); }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::string tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::View> tableViewViewForHeaderInSection(kit::TableView& table, int64_t section) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t) override { return {}; }
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return 44.0;
    }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

protected:
    // The row view of a prototype, bound and styled, before any accessory.
    std::shared_ptr<kit::TableViewCell> baseCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&);
    // Whether disappearing synchronizes and reloads the settings cache (a few screens skip it).
    virtual bool reloadsSettingsOnDisappear() const { return true; }
    // Whether the screen replaces its rows' accessories: a disclosure indicator on plain and select
    // rows, nothing elsewhere.
    virtual bool setsRowAccessories() const { return true; }
    std::shared_ptr<kit::TableViewController> self();

private:
    std::vector<std::shared_ptr<UICPrototypeTableGroup>> m_groups;
};

// The chooser of a list row: one row per choice title, the current one checked. A tap stores the
// choice through the screen's own prototype at once.
class UICTableViewControllerSelect : public UICTableViewController {
public:
    using UICTableViewController::UICTableViewController;
    const std::shared_ptr<UICPrototypeTableCellSelect>& prototype() const { return m_prototype; }
    void setPrototype(std::shared_ptr<UICPrototypeTableCellSelect> p) { m_prototype = std::move(p); }

    void viewWillAppear(bool animated) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void setCellCheckmarkAndColor(kit::TableViewCell& cell);

protected:
    bool reloadsSettingsOnDisappear() const override { return false; }
    bool setsRowAccessories() const override { return false; }
    std::shared_ptr<UICPrototypeTableCellSelect> m_prototype;
};

class UICTableViewControllerSoundSelect : public UICTableViewControllerSelect {
public:
    using UICTableViewControllerSelect::UICTableViewControllerSelect;
};

// Shows every choice in its own font.
class UICTableViewControllerFontSelect : public UICTableViewControllerSelect {
public:
    using UICTableViewControllerSelect::UICTableViewControllerSelect;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
};

// The theme chooser: after storing, paints the chosen theme's palette and closes.
class UICTableViewControllerSelectChange : public UICTableViewControllerSelect {
public:
    using UICTableViewControllerSelect::UICTableViewControllerSelect;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
};
