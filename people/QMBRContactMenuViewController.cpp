/*
 * Shows a short menu of people sources under a search field and leads on to a people picker. A
 * tapped row and a submitted search both start from the same prepared picker, which carries the
 * post and message screens this menu was given, then set its source and push it. Cancel closes the
 * whole presented stack.
 */
#include "people/QMBRContactMenuViewController.h"

#include "kit/foundation/UserDefaults.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRColors.h"

void QMBRContactMenuViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Find People");
    // The button's handler is stored in this controller's own navigation item, so a strong capture
    // would keep the controller alive for good.
    std::weak_ptr<QMBRContactMenuViewController> weak =
        std::static_pointer_cast<QMBRContactMenuViewController>(shared_from_this());
    navigationItem().setLeftBarButtonItem(
        kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Cancel, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->cancelButton();
        }));
    QMBRColors& colors = QMBRColors::instance();
    auto table = tableView();
    // With the separator setting off the table gets no separator colour at all.
    table->setSeparatorColor(kit::UserDefaults::standardUserDefaults().boolForKey("separator") ? colors.separatorColor()
                                                                                          : std::nullopt);
    table->setBackgroundColor(colors.scrollViewBackground());
    m_searchField = kit::TextField::make(kit::Rect(0, 2, 320, 40));
    m_searchField->setPlaceholder("Search for a user");
    m_searchField->setTextColor(colors.textForground());  // readable on a dark theme's table
    m_searchField->setReturnKeyType(kit::ReturnKeyType::Search);
    m_searchField->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    // As the field's delegate, this controller receives the keyboard's Search key in
    // textFieldShouldReturn, which starts the search.
    m_searchField->setDelegate(weak);
    table->setTableHeaderView(m_searchField);
    table->reloadData();
}

void QMBRContactMenuViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    // Cells take their colours when they are built, so reloading on each appearance picks up the
    // current palette.
    tableView()->reloadData();
}

std::shared_ptr<kit::TableViewCell> QMBRContactMenuViewController::tableViewCellForRowAtIndexPath(
    kit::TableView&, const kit::IndexPath& path) {
    static constexpr const char* kTitles[] = {"Following", "Followers", "Follow Friday"};
    auto cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, "Cell");
    QMBRColors& colors = QMBRColors::instance();
    cell->setBackgroundColor(colors.oddBackground());
    // A row outside 0 to 2 gets an empty title and does not read past the array.
    cell->textLabel()->setText(path.row >= 0 && path.row < 3 ? kTitles[path.row] : "");
    cell->textLabel()->setTextColor(colors.textForground());
    // Clears the label's background so the cell's colour shows through.
    cell->textLabel()->setBackgroundColor(std::nullopt);
    cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

std::shared_ptr<QMBRContactsViewController> QMBRContactMenuViewController::makePicker() const {
    auto picker = QMBRContactsViewController::init();
    picker->setPostViewController(m_post);
    picker->setDmViewController(m_dm);
    // The picker is pushed onto this menu's navigation stack, not presented by itself.
    picker->setIsModal(false);
    return picker;
}

void QMBRContactMenuViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    auto picker = makePicker();
    picker->setDmMode(m_dmMode);
    // Row 1 lists followers; rows 0 and 2 both list the followed people. Row 2 differs only by the
    // flag set next, so Follow Friday chooses among the people the account follows.
    picker->setDisplayType(path.row == 1 ? QMBRContactsViewController::Followers : QMBRContactsViewController::Following);
    picker->setIsFF(path.row == 2);
    // Without a navigation controller the picker is simply dropped.
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

void QMBRContactMenuViewController::searchBarSearchButtonClicked() {
    // A searched user is always handed back as "@name" for a public message, whatever the menu's mode.
    auto picker = makePicker();
    // The field exists only after the view has loaded; before that the keyword is empty.
    picker->setSearchKeyword(m_searchField ? m_searchField->text() : std::string());
    picker->setDisplayType(QMBRContactsViewController::Search);
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

bool QMBRContactMenuViewController::textFieldShouldReturn(kit::TextField&) {
    searchBarSearchButtonClicked();
    return true;
}

void QMBRContactMenuViewController::cancelButton() {
    auto nav = navigationController();
    // Inside a navigation controller it is that controller which was presented, so it is the one
    // to dismiss. If neither was presented, Cancel does nothing.
    kit::ViewController& shown = nav ? static_cast<kit::ViewController&>(*nav) : *this;
    if (shown.presentingViewController()) shown.dismissViewControllerAnimated(true);
}
