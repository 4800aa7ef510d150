/*
 * Looks up a set of screen names in one request and shows the people found, either as a plain list
 * or as a chooser with ticks. The names and the chooser settings must be given before the view
 * loads, since viewDidLoad starts the lookup and picks the title. The ticks live in the user
 * objects themselves: the answer sets them from the excluded ids, a tap flips them, and saving
 * turns the unticked ones back into a list of ids for the handler.
 */
#include "people/QMBRUserLookupViewController.h"

#include <algorithm>
#include <cctype>

#include "services/CorvanaScreenFactory.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "model/QMBRColors.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "people/QMBRUserCell.h"

// Example: "hi @ann, @bob_1!" gives "ann" and "bob_1". A name runs over letters, digits and
// underscores and ends at the first other character.
std::vector<std::string> QMBRUserLookupViewController::mentionedScreenNames(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while ((i = text.find('@', i)) != std::string::npos) {
        size_t j = i + 1;
        while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
        // A lone at sign leaves j at i + 1 and adds nothing. In "@@ann" the search resumes at the
        // second sign and still finds "ann".
        if (j > i + 1) out.push_back(text.substr(i + 1, j - i - 1));
        i = j;
    }
    return out;
}

// chooserMode() needs the handler and both names to be non-empty; with one of them missing, rows
// get no ticks and a tap opens the profile.
void QMBRUserLookupViewController::setChooser(std::vector<std::string> excludeReplyUserIds,
                                              ExcludeHandler updateExcludeUserIds, std::string ignoreOwn,
                                              std::string ignoreReply) {
    m_excludeReplyUserIds = std::move(excludeReplyUserIds);
    m_updateExcludeUserIds = std::move(updateExcludeUserIds);
    m_ignoreOwn = std::move(ignoreOwn);
    m_ignoreReply = std::move(ignoreReply);
}

void QMBRUserLookupViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    getUserInfo();
    setTitle(m_updateExcludeUserIds ? "Remove Users" : "Mentioned in this Tweet");
}

void QMBRUserLookupViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    auto table = tableView();
    if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, false);
    table->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
    table->reloadData();
    if (m_updateExcludeUserIds) {
        // The button ends up in this screen's own navigation item, so its action holds the screen
        // weakly to avoid an ownership cycle.
        std::weak_ptr<QMBRUserLookupViewController> weak =
            std::static_pointer_cast<QMBRUserLookupViewController>(shared_from_this());
        navigationItem().setRightBarButtonItem(
            kit::BarButtonItem::withTitle("Save", kit::BarButtonItemStyle::Plain, [weak](kit::BarButtonItem&) {
                if (auto s = weak.lock()) s->saveButton();
            }));
    }
}

// With no names there is no request and the table stays empty.
void QMBRUserLookupViewController::getUserInfo() {
    if (m_lookupScreenNames.empty()) return;
    std::string joined;
    // The comma goes in front of every name but the first, so "ann" and "bob" become "ann,bob".
    for (const auto& n : m_lookupScreenNames) joined += (joined.empty() ? "" : ",") + n;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    client->setDelegate(std::dynamic_pointer_cast<QMBRTwitterUserClientDelegate>(shared_from_this()));
    client->lookupUsersByScreenName(joined);
}

void QMBRUserLookupViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    for (const auto& user : client.users()) {
        if (chooserMode()) {
            // Someone unticked on an earlier visit for the same reply comes back unticked.
            const bool excluded = std::find(m_excludeReplyUserIds.begin(), m_excludeReplyUserIds.end(),
                                            user->user_id()) != m_excludeReplyUserIds.end();
            // The tick is the reverse of the excluded list: an id found there starts unticked,
            // everyone else ticked. Outside the chooser the flag is left as it came.
            user->setSelected(!excluded);
        }
        m_users.push_back(user);
    }
    if (isViewLoaded()) {
        tableView()->reloadData();
        tableView()->setTableFooterView(nullptr);
    }
}

// Matches by screen name, unlike the excluded list, which holds user ids. A row that fails this
// shows no accessory and ignores taps in the chooser.
bool QMBRUserLookupViewController::choosable(const QMBRUser& user) const {
    return user.screen_name() != m_ignoreOwn && user.screen_name() != m_ignoreReply;
}

std::shared_ptr<kit::TableViewCell> QMBRUserLookupViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<QMBRUserCell>(table.dequeueReusableCellWithIdentifier("fuga"));
    if (!cell) cell = QMBRUserCell::initWithFrame(kit::Rect(0, 0, table.bounds().size.width, 44), "fuga");
    cell->setBackgroundColor(QMBRColors::instance().oddBackground());
    // The conversion to size_t turns a negative row into a huge number, so this one test covers
    // both ends.
    if (size_t(path.row) >= m_users.size()) return cell;
    const auto& user = m_users[size_t(path.row)];
    cell->updateByUserFull(user, path.row % 2 == 0);
    if (chooserMode()) {
        cell->setAccessoryType(!choosable(*user) ? kit::TableViewCellAccessoryType::None
                               : user->selected() ? kit::TableViewCellAccessoryType::Checkmark
                                                  : kit::TableViewCellAccessoryType::DisclosureIndicator);
    }
    return cell;
}

void QMBRUserLookupViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    table.deselectRowAtIndexPath(path, false);
    if (size_t(path.row) >= m_users.size()) return;
    const auto& user = m_users[size_t(path.row)];
    if (chooserMode()) {
        if (!choosable(*user)) return;
        // Changes the shared user object only; the excluded ids stay as they were until saveButton
        // runs. The reload redraws the accessory.
        user->setSelected(!user->selected());
        table.reloadData();
        return;
    }
    CorvanaScreenFactory::push(*this, "profile",
                               kit::Value(kit::Value::Dictionary{{"screen_name", kit::Value(user->screen_name())}}));
}

void QMBRUserLookupViewController::saveButton() {
    // Rebuilt from nothing, so someone ticked again drops out of the list. With ann ticked and bob
    // unticked, the result is bob's id alone.
    m_excludeReplyUserIds.clear();
    for (const auto& user : m_users) {
        if (!user->selected()) m_excludeReplyUserIds.push_back(user->user_id());
    }
    // The handler gets the ids before this screen is popped, so the result is delivered by the
    // time the previous one shows.
    if (m_updateExcludeUserIds) m_updateExcludeUserIds(m_excludeReplyUserIds);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void QMBRUserLookupViewController::twitterUserClientFailed(QMBRTwitterUserClient& client) {
    if (auto sink = QMBRToastSink::shared()) sink->showError("Error", client.failureText("Could not load these people."));
}
