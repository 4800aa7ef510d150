/*
 * Turns groups of prototypes into table rows and sends taps on list rows to a chooser screen. Rows
 * are looked up through prototypeAt, and baseCellForRowAtIndexPath binds and styles a view for
 * each, after which the screen's own override adds accessories, fonts or checkmarks. A chooser
 * shares the tapped row's prototype, so a choice is written straight into it and the covered
 * screen shows it when it reloads on reappearing. Groups have to be set before the table asks for
 * rows.
 */
#include "settings/UICTableViewController.h"

#include <typeinfo>

#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "settings/UICTableViewCellSelect.h"
#include "settings/UICTableViewCellSwitch.h"
#include "settings/UICTableViewCellTextInput.h"

std::shared_ptr<kit::TableViewController> UICTableViewController::self() {
    return std::static_pointer_cast<kit::TableViewController>(shared_from_this());
}

std::shared_ptr<UICPrototypeTableCell> UICTableViewController::prototypeAt(const kit::IndexPath& path) const {
    // The sizes are cast to signed so that a negative index is compared correctly and not turned
    // into a huge unsigned one.
    if (path.section < 0 || path.section >= static_cast<int64_t>(m_groups.size())) return nullptr;
    const auto& cells = m_groups[path.section]->cells();
    if (path.row < 0 || path.row >= static_cast<int64_t>(cells.size())) return nullptr;
    return cells[path.row];
}

void UICTableViewController::doneButtonPushed() {
    // A screen pushed onto others is popped; a navigation controller's only screen, or one without
    // a navigation controller, has nothing to go back to and is dismissed.
    if (auto* nav = navigationController(); nav && nav->viewControllers().size() > 1) {
        nav->popViewControllerAnimated(true);
    } else {
        dismissViewControllerAnimated(true);
    }
}

void UICTableViewController::loadView() {
    // Rows are built before the base loads its view, so the data is ready when the table first
    // asks. The default hook is empty, which lets groups handed over earlier through setGroups, as
    // for the choosers, survive loading.
    setupPrototypes();
    setupNavButtons();
    kit::TableViewController::loadView();
}

void UICTableViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    // A chooser may have changed the theme while this screen was covered.
    UICSettingsLook::styleTable(*tableView());
    UICSettingsLook::styleNavigationBar(*this);
    tableView()->reloadData();
}

void UICTableViewController::viewWillDisappear(bool animated) {
    kit::TableViewController::viewWillDisappear(animated);
    // A text row still being edited stores what was typed: leaving ends its editing.
    if (isViewLoaded()) {
        // Only an editor inside this screen's own view is ended. This comes before the synchronize
        // and reload below, so a text stored by ending the edit is already in place when they run.
        auto* window = view()->window();
        if (auto editing = window ? window->firstResponder() : nullptr; editing && editing->isDescendantOfView(*view()))
            editing->resignFirstResponder();
    }
    if (!reloadsSettingsOnDisappear()) return;
    kit::UserDefaults::standardUserDefaults().synchronize();
    QMBRConfiguration::instance().reload();
}

int64_t UICTableViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
    if (section < 0 || section >= static_cast<int64_t>(m_groups.size())) return 0;
    return static_cast<int64_t>(m_groups[section]->cells().size());
}

std::string UICTableViewController::tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) {
    if (section < 0 || section >= static_cast<int64_t>(m_groups.size())) return {};
    return m_groups[section]->title();
}

std::shared_ptr<kit::TableViewCell> UICTableViewController::baseCellForRowAtIndexPath(kit::TableView& table,
                                                                                      const kit::IndexPath& path) {
    auto prototype = prototypeAt(path);
    // A path outside the groups still gets a cell, a bare one, because the callers use the result
    // without a null check.
    if (!prototype) return kit::TableViewCell::make(kit::TableViewCellStyle::Default, "TBC");
    auto cell = table.dequeueReusableCellWithIdentifier(prototype->cellIdentifier());
    if (!cell) cell = prototype->tableCellViewWithReuseId(prototype->cellIdentifier());
    // The list kinds share one identifier, so a reused view may have been made for another list
    // kind: every list view takes every list prototype.
    if (auto select = std::dynamic_pointer_cast<UICTableViewCellSelect>(cell)) {
        select->updateWithPrototype(std::dynamic_pointer_cast<UICPrototypeTableCellSelect>(prototype));
    } else if (auto sw = std::dynamic_pointer_cast<UICTableViewCellSwitch>(cell)) {
        // When the view's class does not fit the prototype, the cast gives null; the switch then
        // shows off and stores nothing.
        sw->updateWithPrototype(std::dynamic_pointer_cast<UICPrototypeTableCellSwitch>(prototype));
    } else if (auto text = std::dynamic_pointer_cast<UICTableViewCellTextInput>(cell)) {
        text->updateWithPrototype(std::dynamic_pointer_cast<UICPrototypeTableCellTextInput>(prototype));
    }
    // Switch and text cells choose None in their setup and keep it here; cells with another style
    // are set to Blue.
    cell->setSelectionStyle(cell->selectionStyle() == kit::TableViewCellSelectionStyle::None
                                ? kit::TableViewCellSelectionStyle::None
                                : kit::TableViewCellSelectionStyle::Blue);
    UICSettingsLook::styleCell(*cell);
    auto label = cell->textLabel();
    label->setHighlightedTextColor(kit::Color::whiteColor());
    // Set on every bind, since a reused label may still carry the font of an earlier row, such as
    // one given by the font chooser.
    label->setFont(UICSettingsLook::preferredFont(18));
    label->setText(prototype->title());
    return cell;
}

std::shared_ptr<kit::TableViewCell> UICTableViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                           const kit::IndexPath& path) {
    auto cell = baseCellForRowAtIndexPath(table, path);
    if (setsRowAccessories()) {
        // Decided by the row's kind, not by the reused view's class: list views are shared between
        // the list kinds, so a view's class says nothing about the row it shows now.
        auto prototype = prototypeAt(path);
        // typeid matches the exact class, so a prototype class derived from the select one gets no
        // indicator unless it is listed here.
        const bool disclosure = prototype && (typeid(*prototype) == typeid(UICPrototypeTableCell) ||
                                              typeid(*prototype) == typeid(UICPrototypeTableCellSelect));
        cell->setAccessoryType(disclosure ? kit::TableViewCellAccessoryType::DisclosureIndicator
                                          : kit::TableViewCellAccessoryType::None);
    }
    return cell;
}

void UICTableViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    auto prototype = prototypeAt(path);
    std::shared_ptr<UICTableViewControllerSelect> chooser;
    if (prototype) {
        // The exact class decides the chooser. A new list kind needs its own branch, otherwise its
        // rows are only deselected on a tap.
        const auto& kind = typeid(*prototype);
        if (kind == typeid(UICPrototypeTableCellSelect)) {
            chooser = std::make_shared<UICTableViewControllerSelect>(kit::TableViewStyle::Grouped);
        } else if (kind == typeid(UICPrototypeTableCellSoundSelect)) {
            chooser = std::make_shared<UICTableViewControllerSoundSelect>(kit::TableViewStyle::Grouped);
        } else if (kind == typeid(UICPrototypeTableCellFontSelect)) {
            chooser = std::make_shared<UICTableViewControllerFontSelect>(kit::TableViewStyle::Grouped);
        } else if (kind == typeid(UICPrototypeTableCellSelectChange)) {
            chooser = std::make_shared<UICTableViewControllerSelectChange>(kit::TableViewStyle::Grouped);
        }
    }
    if (chooser) {
        // The unchecked cast relies on the branches above: a chooser exists only for the list
        // kinds, so a branch added there must be for a prototype derived from the select one.
        auto select = std::static_pointer_cast<UICPrototypeTableCellSelect>(prototype);
        // One row per title in the same order, so the row number in the chooser doubles as the
        // index it stores.
        chooser->setGroups({UICPrototypeTableGroup::groupWithCells(UICPrototypeTableCell::cellsForTitles(select->titles()))});
        chooser->setPrototype(select);
        // Without a navigation controller the new chooser is simply dropped.
        if (auto* nav = navigationController()) nav->pushViewController(chooser, true);
    }
    table.deselectRowAtIndexPath(path, true);
}

// Choosers.

void UICTableViewControllerSelect::viewWillAppear(bool animated) {
    UICTableViewController::viewWillAppear(animated);
    if (m_prototype) setTitle(m_prototype->title());
    tableView()->reloadData();
}

std::shared_ptr<kit::TableViewCell> UICTableViewControllerSelect::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    auto cell = baseCellForRowAtIndexPath(table, path);
    // The tag carries the row number to setCellCheckmarkAndColor, which receives only the cell, so
    // it has to be set before that call.
    cell->setTag(path.row);
    setCellCheckmarkAndColor(*cell);
    return cell;
}

void UICTableViewControllerSelect::setCellCheckmarkAndColor(kit::TableViewCell& cell) {
    auto label = cell.textLabel();
    // With a selected index of 2, only the cell tagged 2 is marked. Without a prototype none is.
    const bool chosen = m_prototype && cell.tag() == m_prototype->selectedIndex();
    label->setTextColor(chosen ? UICSettingsLook::valueColor() : UICSettingsLook::textColor());
    // The unchosen case is set explicitly too, because the same cell may have carried the
    // checkmark before.
    cell.setAccessoryType(chosen ? kit::TableViewCellAccessoryType::Checkmark : kit::TableViewCellAccessoryType::None);
    label->setBackgroundColor(kit::Color::clearColor());
    label->setHighlightedTextColor(kit::Color::whiteColor());
    cell.setSelectionStyle(kit::TableViewCellSelectionStyle::Blue);
}

void UICTableViewControllerSelect::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
    if (m_prototype) m_prototype->setSelectedIndex(static_cast<int32_t>(path.row));
    // Repainting the visible cells moves the checkmark without a reload; rows scrolled in later
    // get theirs when their cell is prepared.
    for (auto& cell : table.visibleCells()) setCellCheckmarkAndColor(*cell);
}

std::shared_ptr<kit::TableViewCell> UICTableViewControllerFontSelect::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    auto cell = baseCellForRowAtIndexPath(table, path);
    cell->setTag(path.row);
    const std::string title = cell->textLabel()->text();
    // This has to follow the base call, which sets the title read here and resets the label to the
    // common font.
    cell->textLabel()->setFont(UICTableViewCellFontSelect::fontForTitle(title, 18));
    if (auto detail = cell->detailTextLabel()) detail->setFont(UICTableViewCellFontSelect::fontForTitle(title, 18));
    setCellCheckmarkAndColor(*cell);
    return cell;
}

void UICTableViewControllerSelectChange::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                         const kit::IndexPath& path) {
    UICTableViewControllerSelect::tableViewDidSelectRowAtIndexPath(table, path);
    if (!m_prototype) return;
    const auto& values = m_prototype->values();
    // With values {0, 4, 5}, row 1 gives theme 4. Without values, or for a row past their end, the
    // row number itself is the theme.
    const int64_t theme = values && path.row < static_cast<int64_t>(values->size()) ? (*values)[path.row] : path.row;
    // The palette changes before the pop, so the screen underneath is restyled with the new
    // colours as it appears.
    QMBRColors::instance().setupColors(static_cast<int32_t>(theme));
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

std::shared_ptr<kit::View> UICTableViewController::tableViewViewForHeaderInSection(kit::TableView& table, int64_t section) {
    return UICSettingsLook::sectionHeaderView(table, tableViewTitleForHeaderInSection(table, section));
}
