/*
 * Lists the accounts of one suggested category and opens a profile on a tap. The caller has to set
 * the query before the view loads, because loading sends it through a pooled client; the category
 * is read on each appearance, for the title. An answer appends to m_users and redraws the table,
 * while a failure keeps the rows and shows a toast. Both outcomes clear m_paging and the table
 * footer.
 */
#include "search/QMBRSuggestedUsersViewController.h"

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "model/QMBRColors.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRSuggestedCategory.h"
#include "people/QMBRUserCell.h"

std::shared_ptr<QMBRSuggestedUsersViewController> QMBRSuggestedUsersViewController::init() {
    return std::make_shared<QMBRSuggestedUsersViewController>();
}

void QMBRSuggestedUsersViewController::getUsersWithPage(int32_t) { getUsers(); }

// Without a client from the pool no request goes out, and m_paging stays as it was, since only the
// delegate callbacks clear it.
void QMBRSuggestedUsersViewController::getUsers() {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    client->setDelegate(std::static_pointer_cast<QMBRTwitterUserClientDelegate>(
        std::static_pointer_cast<QMBRSuggestedUsersViewController>(shared_from_this())));
    client->getSuggestedUsers(m_query);
}

void QMBRSuggestedUsersViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    auto& colors = QMBRColors::instance();
    const bool lines = !colors.themeIsDark() && kit::UserDefaults::standardUserDefaults().boolForKey("separator");
    if (auto table = tableView())
        table->setSeparatorColor(lines ? std::optional<kit::Color>(colors.separatorColor().value_or(kit::Color::gray(0.8)))
                                       : std::nullopt);
    getUsersWithPage(m_currentPage);
}

void QMBRSuggestedUsersViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    if (auto table = tableView()) {
        if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, false);
        // Set on each appearance, not just on load, so the background follows the theme in force
        // when the user returns.
        table->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
    }
    // A category named "Music" gives "Suggested Music Users"; a null category contributes an empty
    // name instead of being dereferenced.
    setTitle("Suggested " + (m_category ? m_category->name() : std::string()) + " Users");
}

void QMBRSuggestedUsersViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    m_paging = false;
    // New users go after the existing ones, so rows already shown keep their positions.
    m_users.insert(m_users.end(), client.users().begin(), client.users().end());
    if (auto table = tableView()) {
        table->reloadData();
        table->setTableFooterView(nullptr);
    }
}

std::shared_ptr<kit::TableViewCell> QMBRSuggestedUsersViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    // The cast gives null both when no cell is waiting and when the waiting one has another type;
    // either way a new cell is made.
    auto cell = std::dynamic_pointer_cast<QMBRUserCell>(table.dequeueReusableCellWithIdentifier("fuga"));
    if (!cell) cell = QMBRUserCell::initWithFrame({0, 0, table.bounds().size.width, 44}, "fuga");
    // Row 0 is an even row.
    cell->updateByUserFull(m_users.at(size_t(path.row)), path.row % 2 == 0);
    auto& colors = QMBRColors::instance();
    // Colours are applied on every pass, because a reused cell may still carry those of an earlier
    // theme.
    cell->textLabel()->setTextColor(colors.textForground());
    if (auto detail = cell->detailTextLabel()) detail->setTextColor(colors.textSubForeground());
    cell->setBackgroundColor(colors.oddBackground());
    return cell;
}

void QMBRSuggestedUsersViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    table.deselectRowAtIndexPath(path, false);
    // Guards the unchecked index below. The profile screen is given only the screen name, not the
    // user object.
    if (size_t(path.row) >= m_users.size()) return;
    CorvanaScreenFactory::push(*this, "profile",
                               kit::Value(kit::Value::Dictionary{{"screen_name", kit::Value(m_users[size_t(path.row)]->screen_name())}}));
}

void QMBRSuggestedUsersViewController::twitterUserClientFailed(QMBRTwitterUserClient& client) {
    m_paging = false;
    if (auto table = tableView()) table->setTableFooterView(nullptr);
    if (auto sink = QMBRToastSink::shared()) sink->showError("Error", client.failureText("Could not load the suggested users."));
}
