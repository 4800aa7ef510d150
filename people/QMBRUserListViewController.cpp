/*
 * Shows people page by page in a table and lets the user narrow the loaded rows by typing.
 * viewDidLoad sends the first request; each answer comes back through the client delegate into
 * appendPage, which adds to m_users, stores the next cursor and clears the paging flag, and
 * scrolling past the end then starts the next round. Searching fills a second vector, and the row
 * count and userAtRow switch to it together. Derived lists change the request and a few hooks,
 * while the paging and search stay shared.
 */
#include "people/QMBRUserListViewController.h"

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "model/QMBRColors.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "people/QMBRUserCell.h"

void QMBRUserListViewController::loadView() {
    // The base call comes first because the code below moves its table into the backdrop.
    kit::TableViewController::loadView();
    if (!showsLinenInDarkThemes()) return;
    // The table stands on a backdrop of its own, so the linen stays put while the rows scroll over it.
    auto table = tableView();
    // The backdrop takes over the table's place on the screen. The table's frame then becomes
    // relative to the backdrop, hence the reset to its bounds: a table at (0, 20) sized 320 by 460
    // would end up at (0, 0) with the same size.
    m_backdrop = kit::PatternView::make(table->frame());
    m_backdrop->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_backdrop->setAutoresizesSubviews(true);
    table->setFrame(m_backdrop->bounds());
    m_backdrop->addSubview(table);
    setView(m_backdrop);
}

// Reads the setting afresh on each call, so viewWillAppear picks up a theme changed while another
// screen was in front.
bool QMBRUserListViewController::isLinenTheme() {
    const int64_t theme = kit::UserDefaults::standardUserDefaults().integerForKey("uiThemeUse");
    return theme == 7 || theme == 8;
}

// The footer and the table are prepared before the request goes out, so both are in place whenever
// the answer arrives. The cursor is "-1" here unless setCurrentCursor was called earlier.
void QMBRUserListViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    m_filteredUsers.clear();
    buildLoadingView();
    setupTableView();
    // The first page shows no footer.
    getUserInfoWithCursor(m_currentCursor);
    setTitle(listTitle());
}

// Built once and kept; scrollViewDidScroll attaches it as the table footer for each further page
// and appendPage takes it off again.
void QMBRUserListViewController::buildLoadingView() {
    m_loadingView = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 30));
    m_loadingView->setBackgroundColor(kit::Color::clearColor());
    m_loadingView->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_spinner = kit::ActivityIndicatorView::make(
        QMBRColors::instance().themeIsDark() ? kit::ActivityIndicatorView::Style::White : kit::ActivityIndicatorView::Style::Gray);
    // Centred in the 320 wide strip: 150 plus half of 20 is 160. The two flexible margins keep it
    // centred when the strip grows wider.
    m_spinner->setFrame(kit::Rect(150, 2, 20, 20));
    m_spinner->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin);
    m_spinner->startAnimating();
    m_loadingView->addSubview(m_spinner);
}

void QMBRUserListViewController::setupTableView() {
    auto table = tableView();
    auto& palette = QMBRColors::instance();
    // A table standing on the linen backdrop fills it; the backdrop takes the screen's frame.
    table->setAutoresizingMask(m_backdrop ? kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight
                                          : kit::AutoresizingFlexibleWidth);
    table->setRowHeight(44);
    // Lines need both a light theme and the "separator" setting. A palette without a separator
    // colour falls back to a light gray; in the other cases the table gets no colour at all.
    const bool lines = !palette.themeIsDark() && kit::UserDefaults::standardUserDefaults().boolForKey("separator");
    table->setSeparatorColor(lines ? std::optional<kit::Color>(palette.separatorColor().value_or(kit::Color::gray(0.8)))
                                   : std::nullopt);
    if (!showsSearchBar()) return;
    m_searchBar = kit::TextField::make(kit::Rect(0, 0, 320, 44));
    m_searchBar->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_searchBar->setPlaceholder("Find user");
    m_searchBar->setKeyboardType(kit::KeyboardType::Default);
    m_searchBar->setAccessibilityLabel("Find user");
    // The handler is stored in the search bar, which this screen owns. A strong pointer in it
    // would form a cycle and keep the screen alive for good.
    std::weak_ptr<QMBRUserListViewController> weak =
        std::static_pointer_cast<QMBRUserListViewController>(shared_from_this());
    m_searchBar->addTarget(
        [weak](kit::Control& control) {
            auto self = weak.lock();
            // The downcast holds because this handler is registered on the text field alone.
            if (self) self->searchTextChanged(static_cast<kit::TextField&>(control).text());
        },
        kit::ControlEventEditingChanged);
    table->setTableHeaderView(m_searchBar);
}

void QMBRUserListViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    auto table = tableView();
    if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, false);
    table->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
    if (m_backdrop) {
        // The order matters: the plain background set above must be replaced by a clear one, or
        // the table would hide the linen behind it. In the other themes the null image removes
        // linen left from an earlier appearance.
        const bool linen = isLinenTheme();
        if (linen) table->setBackgroundColor(kit::Color::clearColor());
        m_backdrop->setPatternImage(linen ? kit::imageNamed("darklinen.png") : nullptr);
        m_backdrop->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
    }
    table->reloadData();
}

void QMBRUserListViewController::viewDidAppear(bool animated) {
    kit::TableViewController::viewDidAppear(animated);
    tableView()->reloadData();
}

// The screen must already be owned by a shared_ptr, as init() makes it, because it hands itself to
// the client as delegate. Without an idle client nothing is requested.
void QMBRUserListViewController::getUserInfoWithCursor(const std::string& cursor) {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    client->setDelegate(std::dynamic_pointer_cast<QMBRTwitterUserClientDelegate>(shared_from_this()));
    requestPageWithCursor(*client, cursor);
}

// The step derived lists replace. The delegate is already set when it runs, so an override only
// has to start its request.
void QMBRUserListViewController::requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) {
    client.getFollowingsWithScreenNameCursor(m_screenName, cursor);
}

void QMBRUserListFollowersViewController::requestPageWithCursor(QMBRTwitterUserClient& client,
                                                                const std::string& cursor) {
    client.getFollowersWithScreenNameCursor(screenName(), cursor);
}

// Example: with an offset of 300 and a visible height of 460, the bottom is at 760, past content
// 748 high, so the next page is asked for. At an offset of 288 it is exactly 748 and nothing
// happens yet. Content shorter than the screen passes the test at any offset from zero up.
void QMBRUserListViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    auto table = tableView();
    if (&scrollView != table.get()) return;
    // Only once the bottom of the visible area has passed the end of the content.
    if (!(scrollView.contentOffset().y + scrollView.bounds().size.height > scrollView.contentSize().height)) return;
    // The flag starts out on, so scrolling before the first page has arrived asks for nothing.
    if (m_currentCursor == "0" || m_paging) return;
    // Set before the request because scroll events keep coming while the page loads; each of them
    // would otherwise ask for the same cursor again.
    m_paging = true;
    table->setTableFooterView(m_loadingView);
    table->reloadData();
    getUserInfoWithCursor(m_currentCursor);
}

void QMBRUserListViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    appendPage(client.users(), client.nextCursor());
}

// Lists that get everything in one answer pass "0" as the cursor, which stops scrollViewDidScroll
// from asking again. Rows and cursor are stored before the view check, so a page arriving without
// a loaded view is kept. Users are appended as delivered, repeats included.
void QMBRUserListViewController::appendPage(const std::vector<std::shared_ptr<QMBRUser>>& users,
                                            const std::string& nextCursor) {
    m_paging = false;
    m_users.insert(m_users.end(), users.begin(), users.end());
    m_currentCursor = nextCursor;
    if (!isViewLoaded()) return;
    auto table = tableView();
    table->reloadData();
    table->setTableFooterView(nullptr);
}

// Storing the text is what turns isSearching() on or off, so it must happen before the reload,
// which asks for row count and rows anew.
void QMBRUserListViewController::searchTextChanged(const std::string& text) {
    m_searchText = text;
    filterContentForSearchText(text);
    if (isViewLoaded()) tableView()->reloadData();
}

// The prefix is of the whole name, not of each word: "an" finds "Ánna Lee", but "lee" does not
// find her by that name.
bool QMBRUserListViewController::userMatchesSearchText(const QMBRUser& user, const std::string& text) {
    constexpr auto options = kit::text::CaseInsensitive | kit::text::DiacriticInsensitive;
    return kit::text::hasPrefix(user.screen_name(), text, options) || kit::text::hasPrefix(user.name(), text, options);
}

// Starts again from all loaded users each time, so deleting a letter brings rows back. The loaded
// order is kept and null entries are dropped.
void QMBRUserListViewController::filterContentForSearchText(const std::string& text) {
    m_filteredUsers.clear();
    for (const auto& user : m_users)
        if (user && userMatchesSearchText(*user, text)) m_filteredUsers.push_back(user);
}

// Returns null for a row outside the current list, so callers must check before using the user.
std::shared_ptr<QMBRUser> QMBRUserListViewController::userAtRow(int64_t row) const {
    const auto& rows = isSearching() ? m_filteredUsers : m_users;
    if (row < 0 || size_t(row) >= rows.size()) return nullptr;
    return rows[size_t(row)];
}

// Must choose between the two vectors by the same test as userAtRow, or rows would be counted in
// one list and read from the other.
int64_t QMBRUserListViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    return int64_t(isSearching() ? m_filteredUsers.size() : m_users.size());
}

std::shared_ptr<kit::TableViewCell> QMBRUserListViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& indexPath) {
    // The cast gives null both when there is no cell to reuse and when the reused one is of
    // another class; either way a new cell is made.
    auto cell = std::dynamic_pointer_cast<QMBRUserCell>(table.dequeueReusableCellWithIdentifier("fuga"));
    if (!cell) cell = QMBRUserCell::initWithFrame(kit::Rect(0, 0, table.bounds().size.width, 44), "fuga");
    cell->setBackgroundColor(rowBackgroundColor());
    cell->updateByUserFull(userAtRow(indexPath.row), indexPath.row % 2 == 0);
    return cell;
}

void QMBRUserListViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                  const kit::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, false);
    if (auto user = userAtRow(indexPath.row)) openUser(user);
}

// Only the screen name is passed on, not the user object.
void QMBRUserListViewController::openUser(const std::shared_ptr<QMBRUser>& user) {
    CorvanaScreenFactory::push(*this, "profile", kit::Value(kit::Value::Dictionary{{"screen_name", user->screen_name()}}));
}
