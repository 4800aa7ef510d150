#pragma once
// "List information": the description, owner, subscriber and member counts of one list and a share
// row; opens the owner's profile, the subscribers, the members, and compose with "@owner/slug".
#include <memory>
#include <string>

#include "kit/ui/TableViewController.h"

class QMBRList;

class QMBRListInfoViewController : public kit::TableViewController {
public:
    static constexpr double kRowHeight = 44;
    static constexpr double kDescriptionWidth = 190;
    static constexpr double kDescriptionMaxHeight = 280;
    static constexpr double kDescriptionMinHeight = 24;

    static std::shared_ptr<QMBRListInfoViewController> init(std::shared_ptr<QMBRList> list);
    QMBRListInfoViewController();

    const std::shared_ptr<QMBRList>& list() const { return m_list; }
    void setList(std::shared_ptr<QMBRList> list) { m_list = std::move(list); }
    // "@owner/slug".
    std::string shareText() const;
    // The first row's height for the list's description.
    double descriptionRowHeight() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override { return 5; }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

private:
    std::shared_ptr<QMBRList> m_list;
};
