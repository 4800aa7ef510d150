/*
 * Lets the user choose Twitter users from a paged list and hands the choice to the opener as text.
 * Once the view loads, each appearance may request a page, and every answer is merged into
 * m_users, sorted and shown, with further pages requested until a limit or the last cursor. A tap,
 * the Follow Friday button or Cancel goes through send() to the delegate and then close().
 * beginCaching() runs the same loading without a view and reports its end with an empty text. The
 * cursor, m_loadAgain and m_paging steer the paging, while m_filterText and m_ffMode decide which
 * rows show and what a tap does.
 */
#include "people/QMBRContactsViewController.h"

#include <algorithm>
#include <utility>

#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "people/QMBRUserCell.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// The Follow Friday item's width: "Done" fits as well as "#FF", so the bar keeps its place as the
// item changes its word.
constexpr double kFFButtonWidth = 64;

// The sort is stable, so users whose names differ only in case keep the order in which they came.
void sortByScreenName(std::vector<std::shared_ptr<QMBRUser>>& users) {
    std::stable_sort(users.begin(), users.end(), [](const auto& a, const auto& b) {
        return kit::text::compare(a->screen_name(), b->screen_name(), kit::text::CaseInsensitive) < 0;
    });
}

// The filter's test: the text is a prefix of the value, ignoring case and accents.
bool beginsWith(const std::string& value, const std::string& text) {
    return kit::text::hasPrefix(value, text, kit::text::CaseInsensitive | kit::text::DiacriticInsensitive);
}

}  // namespace

// The file name is joined straight to the directory string, with no separator added in between.
std::string QMBRContactsViewController::archivePathForAccount(const std::string& accountId) {
    return QMBRCache::createArchiverCacheDirectory() +
           (accountId == "1" ? std::string("contacts.plist") : accountId + "-contacts.plist");
}

// The account is looked up at the time of the call, so after an account switch the same call reads
// another file.
std::vector<std::shared_ptr<QMBRUser>> QMBRContactsViewController::contactsOfCurrentAccount() {
    return kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRUser>(
        archivePathForAccount(QMBRCurrentAccount::rowIdText()));
}

// Works only once a shared pointer owns the picker, as init() arranges, so it must not be called
// from the constructor.
std::shared_ptr<QMBRContactsViewController> QMBRContactsViewController::self() {
    return std::static_pointer_cast<QMBRContactsViewController>(shared_from_this());
}

// A missing or empty archive leaves m_users as it was instead of clearing it.
void QMBRContactsViewController::loadArchive() {
    auto stored = contactsOfCurrentAccount();
    if (!stored.empty()) m_users = std::move(stored);
}

// The result is dropped: a failed write goes unreported and the list in memory is unaffected.
void QMBRContactsViewController::saveArchive() const {
    (void)kit::KeyedArchiver::archiveRootObject(
        m_users, archivePathForAccount(QMBRCurrentAccount::rowIdText()));
}

// ---- Screen ----

void QMBRContactsViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    // "-1" is Twitter's cursor for the first page. m_paging starts true so that scrolling cannot
    // request a page before the first one has arrived; the success handler clears it for Following
    // and Followers, but not for Search, which therefore loads nothing more on scrolling.
    m_currentCursor = "-1";
    m_paging = true;
    m_filteredUsers.clear();
    // The button and text field handlers hold the picker weakly, because the picker owns those
    // controls and a strong capture would keep both alive for good.
    std::weak_ptr<QMBRContactsViewController> weak = self();
    if (m_isModal) {
        navigationItem().setLeftBarButtonItem(
            kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Cancel, [weak](kit::BarButtonItem&) {
                if (auto s = weak.lock()) s->doneButtonPushed();
            }));
    }
    auto table = tableView();
    table->setRowHeight(44);
    table->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
    m_searchBar = kit::TextField::make(kit::Rect(0, 0, 320, 44));
    m_searchBar->setPlaceholder("Search Users");
    m_searchBar->setTextColor(QMBRColors::instance().textForground());  // readable on a dark theme's table
    m_searchBar->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_searchBar->addTarget(
        [weak](kit::Control& c) {
            // Typing is ignored during a Follow Friday selection, which works on the whole of
            // m_users.
            auto s = weak.lock();
            if (s && !s->m_ffMode) s->filterContentForSearchText(static_cast<kit::TextField&>(c).text());
        },
        kit::ControlEventEditingChanged);
    table->setTableHeaderView(m_searchBar);

    // Shown as the table's footer while a page requested by scrolling is on its way.
    m_loadingView = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 30));
    auto spinner = kit::ActivityIndicatorView::make(
        QMBRColors::instance().themeIsDark() ? kit::ActivityIndicatorView::Style::White : kit::ActivityIndicatorView::Style::Gray);
    spinner->setFrame(kit::Rect(150, 2, 20, 20));
    spinner->startAnimating();
    m_loadingView->addSubview(spinner);

    // Following is the one list that is archived, so it alone can show rows before the network
    // answers.
    if (m_displayType == Following) loadArchive();
    auto itemSpinner = kit::ActivityIndicatorView::make();
    itemSpinner->startAnimating();
    m_reloadingButton = kit::BarButtonItem::withCustomView(itemSpinner);
    m_refreshButton = kit::BarButtonItem::withImage(kit::imageNamed("1521-refresh-1"), kit::BarButtonItemStyle::Plain,
                                                    [weak](kit::BarButtonItem&) {
                                                        if (auto s = weak.lock()) s->reloadContacts();
                                                    });
    m_refreshButton->setTitle("Reload Contacts");
    m_ffButton = kit::BarButtonItem::withTitle("#FF", kit::BarButtonItemStyle::Plain, [weak](kit::BarButtonItem&) {
        if (auto s = weak.lock()) s->ffAction();
    });
    m_ffButton->setWidth(kFFButtonWidth);
    // m_switchIndex 1 makes pickRow() answer in the direct message form. m_dmMode is copied here
    // once, so the opener has to set it before the view loads.
    if (m_dmMode) m_switchIndex = 1;
    // Has to follow the creation of the three bar items, since showSpinner() returns at once
    // without them.
    showSpinner(false);
}

bool QMBRContactsViewController::offersFollowFriday() const {
    // A Follow Friday tweet is no message recipient: neither a picker for a message nor one that
    // answers the conversation list offers it.
    return !m_dmMode && m_dm.expired();
}

void QMBRContactsViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    m_screenName = QMBRAccount::sharedInstance().screenName();
    // A pushed picker that already has rows, say from the archive, keeps them without a request. A
    // modal one asks again at each appearance, and any archived rows stay visible until the answer
    // comes.
    if (m_users.empty() || m_isModal) {
        showSpinner(true);
        getUserInfoWithCursor(m_currentCursor);
    }
}

void QMBRContactsViewController::viewDidAppear(bool animated) {
    kit::TableViewController::viewDidAppear(animated);
    setTitle(m_displayType == Following ? "Following" : m_displayType == Followers ? "Followers" : "Find User");
    // "<= Followers" covers Following (0) and Followers (1), whose rows are filtered by typing.
    // Search (2) gets no keyboard, nor does a modal picker or one opened for Follow Friday.
    if (!m_isFF && m_displayType <= Followers && !m_isModal && m_searchBar) m_searchBar->becomeFirstResponder();
    // Only once: a second appearance must not take the selection as finished.
    if (m_isFF && !m_ffMode) ffAction();
}

void QMBRContactsViewController::showSpinner(bool spinning) {
    // The bar items are made in viewDidLoad(), so a loader without a screen leaves here when its
    // request ends.
    if (!m_refreshButton) return;
    // The refresh item (or its spinner) outermost, the Follow Friday item beside it.
    std::vector<std::shared_ptr<kit::BarButtonItem>> items{spinning ? m_reloadingButton : m_refreshButton};
    if (offersFollowFriday()) items.push_back(m_ffButton);
    navigationItem().setRightBarButtonItems(std::move(items));
}

// The one place that changes m_ffMode, which keeps the button, prompt and dimmed field in step
// with it. It needs m_ffButton: ffAction() checks for it first, and doneButtonPushed() calls this
// only once ffAction() has switched the mode on. The users' selected marks are left alone.
void QMBRContactsViewController::showFollowFridaySelection(bool on) {
    const std::string word = on ? "Done" : "#FF";
    m_ffButton->setTitle(word);
    m_ffButton->setStyle(on ? kit::BarButtonItemStyle::Done : kit::BarButtonItemStyle::Plain);
    navigationItem().setPrompt(on ? "Select contacts for Follow Friday" : "");
    m_ffMode = on;
    if (m_searchBar) m_searchBar->setAlpha(on ? 0.5 : 1);
}

// ---- Loading ----

void QMBRContactsViewController::beginCaching() {
    // The flag makes close() do nothing and the last page answer with an empty text. With isModal
    // left at its default of true a request is made even if there are users; with false, existing
    // users end the call without request or answer.
    m_isHidden = true;
    m_screenName = QMBRAccount::sharedInstance().screenName();
    if (!m_users.empty() && !m_isModal) return;
    getUserInfoWithCursor(m_currentCursor);
}

void QMBRContactsViewController::getUserInfoWithCursor(const std::string& cursor) {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    // The client holds the loader: a loader without a screen lives while its request runs.
    client->setDelegate(self());
    m_client = client;
    // A search ignores the cursor and asks for page 1 of the keyword's results; the two lists go
    // by the cursor.
    switch (m_displayType) {
    case Following: client->getFollowingsWithScreenNameCursor(m_screenName, cursor); break;
    case Followers: client->getFollowersWithScreenNameCursor(m_screenName, cursor); break;
    default: client->getUsersWithQuery(m_searchKeyword, 1); break;
    }
}

// The client comes from a pool, so a remembered one may be gone, finished or working for another
// delegate. All three are ruled out before the request counts as this picker's.
bool QMBRContactsViewController::isLoading() const {
    auto client = m_client.lock();
    return client && client->delegate().get() == this && client->isRunning();
}

void QMBRContactsViewController::cancelLoading() {
    if (!isLoading()) return;
    // Held through the cancel: the client lets go of this picker as it goes back to the pool.
    auto keep = self();
    // m_client is emptied before the cancel, so isLoading() is already false for whatever runs
    // during it. The temporary shared pointer keeps the client alive until cancel() returns.
    std::exchange(m_client, {}).lock()->cancel();
}

void QMBRContactsViewController::reloadContacts() {
    showSpinner(true);
    getUserInfoWithCursor(m_currentCursor);
}

void QMBRContactsViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    // An empty cursor is stored as the word "(null)", which the paging test below treats as an end
    // of the list.
    const std::string next = client.nextCursor().empty() ? "(null)" : client.nextCursor();
    // Search results are added to the rows already there, with users matched by screen name. If
    // ann and bob are listed and the answer holds bob and cat, the list becomes ann, bob, cat, and
    // bob stays the earlier object with its selected mark.
    if (m_displayType == Search) {
        auto rows = m_users;
        for (const auto& u : client.users()) {
            const bool known = std::any_of(rows.begin(), rows.end(),
                                           [&](const auto& r) { return r->screen_name() == u->screen_name(); });
            if (!known) rows.push_back(u);
        }
        sortByScreenName(rows);
        m_users = std::move(rows);
        m_currentCursor = next;
        if (isViewLoaded()) {
            tableView()->reloadData();
            tableView()->setTableFooterView(nullptr);
        }
        showSpinner(false);
        return;
    }
    m_paging = false;
    std::vector<std::shared_ptr<QMBRUser>> rows;
    // While m_loadAgain is 1 the answer replaces the list, so archived rows give way to fresh
    // ones; from 2 on, pages are added to it.
    if (m_loadAgain >= 2) rows = m_users;
    for (const auto& u : client.users()) {
        // Compares the pointers, so a repeat is the same object coming again, unlike the screen
        // name test of the search branch.
        if (std::find(rows.begin(), rows.end(), u) == rows.end()) rows.push_back(u);
    }
    sortByScreenName(rows);
    m_users = std::move(rows);
    m_currentCursor = next;
    if (isViewLoaded()) {
        tableView()->reloadData();
        tableView()->setTableFooterView(nullptr);
    }
    // Saved after every page, so the archive holds what has arrived even if a later page fails.
    if (m_displayType == Following) saveArchive();
    // Asking for the object first tells an unset preference, which gets the default, from a stored
    // 0.
    const int64_t pages = !defaults().objectForKey("contactPages").isNull() ? defaults().integerForKey("contactPages")
                                                                   : kDefaultContactPages;
    // With the default of 6, the limit is 7: page 1 arrives with m_loadAgain at 1 and raises it to
    // 2, page 7 raises it to 8, and page 8 ends the chain. A stored 0 gives two pages. "0" is
    // Twitter's cursor after the last page and ends the chain earlier. The return keeps the
    // spinner turning and holds back the hidden loader's answer until the chain is over.
    if (m_loadAgain <= pages + 1 && m_currentCursor != "(null)" && m_currentCursor != "0" && m_currentCursor != "-1") {
        ++m_loadAgain;
        getUserInfoWithCursor(m_currentCursor);
        return;
    }
    showSpinner(false);
    // For a loader without a screen, the empty text tells the opener that the pages are in.
    if (m_isHidden) send("", "", false);
}

// The composer loads the people to complete names from in the background: a failed page leaves the
// list as it was, and nobody asked for it to be told.
void QMBRContactsViewController::twitterUserClientFailed(QMBRTwitterUserClient&) { showSpinner(false); }

void QMBRContactsViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    if (!isViewLoaded() || &scrollView != tableView().get()) return;
    auto table = tableView();
    // True once the visible bottom edge is past the end of the content. With content 440 high in a
    // table 400 high, an offset of 40 is not enough, but 41 is.
    if (!(table->contentSize().height < table->contentOffset().y + table->bounds().size.height)) return;
    if (m_currentCursor == "0" || m_paging) return;
    // Set before the request, because one drag reports many scroll steps and each would otherwise
    // ask for the same page.
    m_paging = true;
    table->setTableFooterView(m_loadingView);
    table->reloadData();
    getUserInfoWithCursor(m_currentCursor);
}

// ---- Filter, rows and picking ----

void QMBRContactsViewController::filterContentForSearchText(const std::string& text) {
    // Storing the text is what makes filtering() true; an empty text brings the full list back.
    // The matches are taken from m_users as they stand at this call.
    m_filterText = text;
    m_filteredUsers.clear();
    for (const auto& u : m_users) {
        if (beginsWith(u->screen_name(), text) || beginsWith(u->name(), text)) m_filteredUsers.push_back(u);
    }
    if (isViewLoaded()) tableView()->reloadData();
}

int64_t QMBRContactsViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    // The same test picks the rows in tableViewCellForRowAtIndexPath(); the two must change
    // together, or the count would not fit the rows.
    return int64_t(filtering() && !m_ffMode ? m_filteredUsers.size() : m_users.size());
}

std::shared_ptr<kit::TableViewCell> QMBRContactsViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<QMBRUserCell>(table.dequeueReusableCellWithIdentifier("fuga"));
    if (!cell) cell = QMBRUserCell::initWithFrame(kit::Rect(0, 0, table.bounds().size.width, 44), "fuga");
    const auto& rows = filtering() && !m_ffMode ? m_filteredUsers : m_users;
    // A row beyond the list gets the cell as it is, instead of a read past the end.
    if (size_t(path.row) >= rows.size()) return cell;
    const auto& user = rows[size_t(path.row)];
    cell->updateByUserFull(user, path.row % 2 == 0);
    // The mark lives in the user object, so it survives scrolling and cell reuse.
    cell->setAccessoryType(user->selected() ? kit::TableViewCellAccessoryType::Checkmark
                                            : kit::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void QMBRContactsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // During a Follow Friday selection a tap only switches the user's mark, and the row counts in
    // m_users because the filter is off then.
    if (m_ffMode) {
        if (size_t(path.row) >= m_users.size()) return;
        const auto& user = m_users[size_t(path.row)];
        user->setSelected(!user->selected());
        table.reloadData();
        return;
    }
    pickRow(path.row, filtering());
}

void QMBRContactsViewController::pickRow(int64_t row, bool fromFilter) {
    const auto& rows = fromFilter ? m_filteredUsers : m_users;
    if (row < 0 || size_t(row) >= rows.size()) return;
    const auto& user = rows[size_t(row)];
    // For the screen name ann, a direct message gets "ann" and a tweet gets "@ann".
    const bool isDM = m_switchIndex == 1;
    send(isDM ? user->screen_name() : "@" + user->screen_name(), user->user_id(), isDM);
    close();
}

void QMBRContactsViewController::ffAction() {
    if (!m_ffButton) return;
    // The first call starts the selection and the next one finishes it. viewDidAppear() makes the
    // first call itself when the picker was opened for Follow Friday.
    if (!m_ffMode) {
        if (!offersFollowFriday()) return;
        showFollowFridaySelection(true);
        return;
    }
    showFollowFridaySelection(false);
    // With ann and bob marked and no "ffText" preference, the text is "#FF @ann @bob", in the
    // order of the list. With nobody marked, the opening word alone is sent.
    std::string text = defaults().stringForKey("ffText").value_or("#FF");
    for (const auto& u : m_users) {
        if (u->selected()) text += " @" + u->screen_name();
    }
    send(text, "", false);
    close();
}

void QMBRContactsViewController::doneButtonPushed() {
    // During a selection, Cancel just leaves that mode and keeps the picker open; pressed again,
    // it answers with an empty text and closes.
    if (m_ffMode) {
        showFollowFridaySelection(false);
        return;
    }
    send("", "", false);
    close();
}

void QMBRContactsViewController::send(const std::string& text, const std::string& userId, bool isDM) {
    // One receiver gets the answer: the message one if it still exists, otherwise the compose one,
    // whose form carries no user id. If both are gone, the answer is dropped.
    if (auto dm = m_dm.lock()) {
        dm->contactViewControllerDidDisappearUserIdIsDM(text, userId, isDM);
    } else if (auto post = m_post.lock()) {
        post->contactViewControllerDidDisappearIsDM(text, isDM);
    }
}

void QMBRContactsViewController::close() {
    if (m_isHidden) return;
    auto nav = navigationController();
    if (m_isModal) {
        // A modal picker inside a navigation controller was presented through it, so that
        // controller is dismissed rather than the picker.
        kit::ViewController& shown = nav ? static_cast<kit::ViewController&>(*nav) : *this;
        if (shown.presentingViewController()) shown.dismissViewControllerAnimated(true);
    } else if (nav && nav->presentingViewController()) {
        // Pushed from the Find People menu: the person is chosen, so the whole menu goes.
        nav->dismissViewControllerAnimated(true);
    } else if (nav) {
        // Pushed inside a navigation stack that was not itself presented: go back to its first
        // screen.
        nav->popToRootViewControllerAnimated(true);
    }
}
