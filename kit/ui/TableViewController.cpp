/*
 * Makes the table, connects the controller to it as data source and delegate, and ties reloading
 * and selection to the screen's appearances.
 */
#include "kit/ui/TableViewController.h"

#include "kit/ui/Screen.h"

namespace kit {

std::shared_ptr<TableView> TableViewController::tableView() {
    // m_tableView is null until loadView has run, so the view is asked for first.
    view();
    return m_tableView;
}

void TableViewController::loadView() {
    auto self = std::static_pointer_cast<TableViewController>(shared_from_this());
    m_tableView = TableView::make(Screen::mainScreen().bounds(), m_style);
    m_tableView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The table holds both roles weakly, so the controller owning the table makes no ownership
    // cycle.
    m_tableView->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    m_tableView->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    setView(m_tableView);
}

void TableViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        m_tableView->reloadData();
    } else if (m_clearsSelection) {
        // The paths come back as a copy, so deselecting does not disturb the loop.
        for (auto& p : m_tableView->indexPathsForSelectedRows()) m_tableView->deselectRowAtIndexPath(p, animated);
    }
}

void TableViewController::setEditing(bool editing, bool animated) {
    ViewController::setEditing(editing, animated);
    tableView()->setEditing(editing, animated);
}

std::shared_ptr<TableViewCell> TableViewController::tableViewCellForRowAtIndexPath(TableView& t, const IndexPath& p) {
    return t.dequeueReusableCellWithIdentifierForIndexPath("Cell", p);
}

}  // namespace kit
