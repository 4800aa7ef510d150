#pragma once
// "Muffled Users": the installation's muffled screen names (their tweets drawn collapsed), deleted by
// swipe or in editing mode, a door to add one, and the "Muffle retweets" switch. The names live in
// the muffle list file every timeline reads.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"
#include "kit/ui/TextField.h"

class QMBRMufflesViewController : public kit::TableViewController {
public:
    QMBRMufflesViewController();

    // The stored names (empty when there is no file); false when the file could not be written.
    static std::vector<std::string> loadMuffles();
    static bool saveMuffles(const std::vector<std::string>& names);

    const std::vector<std::string>& filter() const { return m_filter; }
    void editButton();
    void setSwitch(bool on);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 2; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 44.0; }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) override {
        return p.section == 0 && p.row < static_cast<int64_t>(m_filter.size());
    }
    kit::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&, kit::TableViewCellEditingStyle,
                                                      const kit::IndexPath&) override;

private:
    void setEditButton(bool editing);
    std::vector<std::string> m_filter;
};

// "Muffle User": one screen name to add to the muffle list.
class QMBRMuffleCreateViewController : public kit::ViewController, public kit::TextFieldDelegate {
public:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void doneButton();
    bool textFieldShouldReturn(kit::TextField& field) override;
    const std::shared_ptr<kit::TextField>& wordEntry() const { return m_wordEntry; }

private:
    void alert(const std::string& message);
    std::shared_ptr<kit::TextField> m_wordEntry;
};
