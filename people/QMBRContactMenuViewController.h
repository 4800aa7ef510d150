#pragma once
// "Find People": where to pick a user from (following, followers, a Follow Friday selection, or a
// search typed into the menu's field); each choice pushes the contacts picker, which answers the
// screen that opened the menu.
#include <memory>
#include <string>

#include "kit/ui/TableViewController.h"
#include "kit/ui/TextField.h"
#include "people/QMBRContactsViewController.h"

class QMBRContactMenuViewController : public kit::TableViewController, public kit::TextFieldDelegate {
public:
    QMBRContactMenuViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}
    static std::shared_ptr<QMBRContactMenuViewController> init() { return std::make_shared<QMBRContactMenuViewController>(); }

    void setPostViewController(std::weak_ptr<QMBRContactsViewControllerDelegate> d) { m_post = std::move(d); }
    void setDmViewController(std::weak_ptr<QMBRContactsViewControllerDelegate> d) { m_dm = std::move(d); }
    bool dmMode() const { return m_dmMode; }
    void setDmMode(bool v) { m_dmMode = v; }
    const std::shared_ptr<kit::TextField>& searchField() const { return m_searchField; }

    void cancelButton();
    // The search button of the field: a user search for its text.
    void searchBarSearchButtonClicked();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override { return m_dmMode ? 2 : 3; }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    kit::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return kit::TableViewCellEditingStyle::None;
    }
    bool textFieldShouldReturn(kit::TextField&) override;

private:
    std::shared_ptr<QMBRContactsViewController> makePicker() const;

    std::weak_ptr<QMBRContactsViewControllerDelegate> m_post, m_dm;
    bool m_dmMode = false;
    std::shared_ptr<kit::TextField> m_searchField;
};
