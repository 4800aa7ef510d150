#pragma once
// The "Filters" screen: the account's mute filters (deletable), "Add new filter", and the switches
// that say where filters apply and what is always blocked. A deletion is shown only once stored.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Switch.h"
#include "kit/ui/TableViewController.h"
#include "model/QMBRFilter.h"

class QMBRFilterViewController : public kit::TableViewController {
public:
    QMBRFilterViewController() : kit::TableViewController(kit::TableViewStyle::Grouped) {}

    const std::vector<std::shared_ptr<QMBRFilter>>& filter() const { return m_filter; }
    // The user-defaults key a switch tag stands for; empty for an unknown tag.
    static std::string keyForTag(int64_t tag);
    void setSwitch(kit::Switch& sw);
    void editButton();
    // Opens the new filter screen for a kind: 0 keyword, 1 user, 2 application source.
    void openCreate(int32_t type);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 3; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return 44.0;
    }
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    kit::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(kit::TableView&,
                                                                         const kit::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&, kit::TableViewCellEditingStyle,
                                                     const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    // The text and detail line a filter row shows.
    static std::string rowText(const QMBRFilter& f);
    // The picture of the filter's kind, tested in the same order as its text: source, user, word.
    static const char* rowImageName(const QMBRFilter& f);
    static std::string rowDetail(const QMBRFilter& f);

private:
    std::vector<std::shared_ptr<QMBRFilter>> m_filter;
    std::vector<std::shared_ptr<kit::Switch>> m_switches;
};
