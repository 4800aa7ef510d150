/*
 * Shows the users that one search request returns. The query must be set before the view loads,
 * because viewDidLoad sends the request for m_currentPage. The client then calls back into this
 * object: success appends its users to m_users and reloads the table, whose rows index straight
 * into that vector. Either outcome clears m_paging and removes the table footer.
 */
#include "search/QMBRUserSearchViewController.h"

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRColors.h"
#include "model/QMBRUser.h"
#include "people/QMBRUserCell.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"

std::shared_ptr<QMBRUserSearchViewController> QMBRUserSearchViewController::init() {
    return std::make_shared<QMBRUserSearchViewController>();
}

void QMBRUserSearchViewController::getUsersWithPage(int32_t page) {
    // A null client ends the method before any request is made, so neither delegate callback
    // follows from this call.
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    // shared_from_this needs an object already held by a shared_ptr, as init() makes it. The
    // pointer goes down to this class first because the delegate is a second, separate base.
    client->setDelegate(std::static_pointer_cast<QMBRTwitterUserClientDelegate>(
        std::static_pointer_cast<QMBRUserSearchViewController>(shared_from_this())));
    client->getUsersWithQuery(m_query, page);
}

void QMBRUserSearchViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    auto& colors = QMBRColors::instance();
    // With the "separator" setting off, the table is given no colour at all.
    if (auto table = tableView())
        table->setSeparatorColor(kit::UserDefaults::standardUserDefaults().boolForKey("separator") ? colors.separatorColor()
                                                                                                 : std::nullopt);
    getUsersWithPage(m_currentPage);
    setTitle("User Search");
}

void QMBRUserSearchViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    auto table = tableView();
    if (!table) return;
    if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, false);
    // Read again on each appearance, so colours changed while another screen was in front take
    // effect here.
    table->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
}

void QMBRUserSearchViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    m_paging = false;
    // Appending keeps the index of each row already shown: after 20 users, 20 more take rows 20 to
    // 39.
    m_users.insert(m_users.end(), client.users().begin(), client.users().end());
    if (auto table = tableView()) {
        table->reloadData();
        table->setTableFooterView(nullptr);
    }
}

std::shared_ptr<kit::TableViewCell> QMBRUserSearchViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    // The identifier has to match the one given to new cells below, or none would be reused.
    auto cell = std::dynamic_pointer_cast<QMBRUserCell>(table.dequeueReusableCellWithIdentifier("fuga"));
    if (!cell) {
        cell = QMBRUserCell::initWithFrame({0, 0, table.bounds().size.width, 44}, "fuga");
        cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
        if (auto accessory = cell->accessoryView()) accessory->setBackgroundColor(QMBRColors::instance().oddBackground());
    }
    // Runs for reused cells too, since they still hold another row's user and striping.
    cell->updateByUserFull(m_users.at(size_t(path.row)), isEvenRow(path.row));
    return cell;
}

void QMBRUserSearchViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    table.deselectRowAtIndexPath(path, false);
    // A negative row becomes a huge size_t and is turned away here as well.
    if (size_t(path.row) >= m_users.size()) return;
    CorvanaScreenFactory::push(*this, "profile",
                               kit::Value(kit::Value::Dictionary{{"screen_name", kit::Value(m_users[size_t(path.row)]->screen_name())}}));
}

void QMBRUserSearchViewController::twitterUserClientFailed(QMBRTwitterUserClient& client) {
    m_paging = false;
    if (auto table = tableView()) table->setTableFooterView(nullptr);
    if (auto sink = QMBRToastSink::shared()) sink->showError("Error", client.failureText("Could not search for users."));
}
