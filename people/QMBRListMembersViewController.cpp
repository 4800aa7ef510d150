/*
 * Shows the people of one list and lets its owner remove them; a second, simpler screen pages the
 * subscribers. viewDidLoad decides ownership, and requestPageWithCursor supplies the request for a
 * page. editMode and doneMode swap the bar button and the table's editing state, while m_myList
 * decides whether a row can be deleted. A removal takes the row away at once and then sends the
 * request; the reply handler undoes it on failure.
 */
#include "people/QMBRListMembersViewController.h"

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/TableView.h"
#include "model/QMBRAccount.h"
#include "model/QMBRUser.h"
#include "net/QMBRToastSink.h"
#include "people/QMBRListClientCallback.h"
#include "people/QMBRUserCell.h"

std::shared_ptr<QMBRListMembersViewController> QMBRListMembersViewController::init(std::string owner, std::string listId,
                                                                                   std::string listSlug) {
    auto screen = std::make_shared<QMBRListMembersViewController>();
    screen->setScreenName(std::move(owner));
    screen->m_listId = std::move(listId);
    screen->m_listSlug = std::move(listSlug);
    return screen;
}

void QMBRListMembersViewController::viewDidLoad() {
    // Decided before the base class loads and before doneMode reloads the table, because the rows'
    // editing style and avatar depend on it.
    m_myList = screenName() == QMBRAccount::sharedInstance().screenName();
    QMBRUserListViewController::viewDidLoad();
    doneMode();
}

void QMBRListMembersViewController::requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) {
    client.getListMembers(screenName(), m_listId, cursor);
}

// Each mode installs the button that leads to the other. The reload after setEditing asks for the
// cells again, which is what hides or shows the avatars.
void QMBRListMembersViewController::editMode() {
    std::weak_ptr<QMBRListMembersViewController> weak =
        std::static_pointer_cast<QMBRListMembersViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Done, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->doneMode();
        }));
    tableView()->setEditing(true, true);
    tableView()->reloadData();
}

void QMBRListMembersViewController::doneMode() {
    std::weak_ptr<QMBRListMembersViewController> weak =
        std::static_pointer_cast<QMBRListMembersViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Edit, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->editMode();
        }));
    tableView()->setEditing(false, true);
    tableView()->reloadData();
}

kit::TableViewCellEditingStyle QMBRListMembersViewController::tableViewEditingStyleForRowAtIndexPath(
    kit::TableView&, const kit::IndexPath&) {
    return m_myList ? kit::TableViewCellEditingStyle::Delete : kit::TableViewCellEditingStyle::None;
}

std::shared_ptr<kit::TableViewCell> QMBRListMembersViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    auto cell = QMBRUserListViewController::tableViewCellForRowAtIndexPath(table, path);
    // The delete control takes the avatar's place while editing.
    if (auto userCell = std::dynamic_pointer_cast<QMBRUserCell>(cell); userCell && userCell->iconView()) {
        // Set in both directions, so a cell used again after editing gets its avatar back.
        userCell->iconView()->setHidden(table.isEditing() && m_myList);
    }
    return cell;
}

void QMBRListMembersViewController::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView& table,
                                                                                kit::TableViewCellEditingStyle style,
                                                                                const kit::IndexPath& path) {
    // Nothing is removed while searching or on another account's list; past these checks the row
    // number is used as an index into users().
    if (style != kit::TableViewCellEditingStyle::Delete || !m_myList || isSearching()) return;
    auto rows = users();
    if (path.row < 0 || size_t(path.row) >= rows.size()) return;
    const size_t index = size_t(path.row);
    auto user = rows[index];
    std::weak_ptr<QMBRListMembersViewController> weak =
        std::static_pointer_cast<QMBRListMembersViewController>(shared_from_this());
    // The client is borrowed before the row is touched, so when the pool lends none the table
    // stays as it was. The handler keeps the user and the index, which the undo needs once the row
    // has left the data.
    auto client = QMBRListClientCallback::borrow([weak, user, index](QMBRTwitterListClient&, bool ok) {
        auto s = weak.lock();
        if (!s || ok) return;
        // Put the member back where it was (unless a new page already brought it again).
        auto now = s->users();
        if (std::find(now.begin(), now.end(), user) == now.end()) {
            // The rows may have become fewer in the meantime, so the index is capped: with index 5
            // and 3 rows left the member goes to the end, at position 3.
            now.insert(now.begin() + std::ptrdiff_t(std::min(index, now.size())), user);
            s->setUsers(std::move(now));
            if (s->isViewLoaded()) s->tableView()->reloadData();
        }
        if (auto toasts = QMBRToastSink::shared()) toasts->showError("Could not remove from list", "@" + user->screen_name());
    });
    if (!client) return;
    // The data loses the row before the table does, so the two agree on the number of rows when
    // the table is told.
    rows.erase(rows.begin() + std::ptrdiff_t(index));
    setUsers(std::move(rows));
    table.deleteRowsAtIndexPaths({path}, kit::TableViewRowAnimation::Right);
    client->unsubscribeUserToList(m_listId, screenName(), user->user_id());
}

std::shared_ptr<QMBRListSubscribersViewController> QMBRListSubscribersViewController::init(std::string owner,
                                                                                           std::string listId) {
    auto screen = std::make_shared<QMBRListSubscribersViewController>();
    screen->setScreenName(std::move(owner));
    screen->m_listId = std::move(listId);
    return screen;
}

void QMBRListSubscribersViewController::requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) {
    // The owner's name goes along with the list id, as it does for members; the cursor picks the
    // page.
    client.getListSubscribers(screenName(), m_listId, cursor);
}
