/*
 * Runs the search tab, whose one table shows either the menu or, while m_completionActive is set,
 * rows supplied by m_results. Edits to the field and scope changes refresh the lists and reload; a
 * tapped completion row comes back through openCompletion. Saved searches are read from the
 * account's archive first and then replaced by the service's reply, with m_lastReloadTime spacing
 * the requests. A location fix feeds both the Nearby row and the popular tweets. The field, scope
 * control and helpers exist from viewDidLoad on, hence the null tests.
 */
#include "search/QMBRSearchMenuViewController.h"

#include <cctype>
#include <utility>

#include "services/CorvanaScreenFactory.h"
#include "cells/HXCoreTextView.h"
#include "kit/foundation/NotificationCenter.h"
#include "model/QMBRMessage.h"
#include "compose/QMBRHashtagViewController.h"
#include "kit/components/ImageTinting.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/RefreshControl.h"
#include "kit/ui/SegmentedControl.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRFonts.h"
#include "model/QMBRUser.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRSavedSearches.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"
#include "search/QMBRNearbyListViewController.h"
#include "search/QMBRSearchCompleteTableViewController.h"
#include "net/QMBRAddressLookup.h"
#include "search/QMBRSearchViewController.h"
#include "search/QMBRTopTweets.h"
#include "search/QMBRUserSearchViewController.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Packs text pairs into the dictionary value that the screen factory takes as parameters.
kit::Value params(std::initializer_list<std::pair<const char*, std::string>> list) {
    kit::Value::Dictionary d;
    for (const auto& [k, v] : list) d[k] = kit::Value(v);
    return kit::Value(std::move(d));
}

// In UTF-8, bytes from 0x80 up belong to characters outside ASCII. The loop variable is unsigned
// because a signed char would hold them as negative numbers and the test would miss them.
bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Most names are plain ASCII: those compare byte by byte, the rest through the Unicode folding.
bool startsWithIgnoringCaseAndAccents(std::string_view text, std::string_view prefix, bool prefixAscii) {
    // Both sides have to be ASCII for the short way: "ev" should find "Éva", which needs the
    // accent folding. prefixAscii is passed in so that the typed text is examined once for a whole
    // list of users.
    if (prefixAscii && isAscii(text)) {
        if (text.size() < prefix.size()) return false;
        // The casts matter: std::tolower is undefined for negative values other than EOF.
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
                return false;
        return true;
    }
    return kit::text::hasPrefix(text, prefix, kit::text::CaseInsensitive | kit::text::DiacriticInsensitive);
}

// Names and pictures are matched by row number, as are the screen kinds in
// tableViewDidSelectRowAtIndexPath. A new row needs an entry in each of these and a higher count
// for section 1.
constexpr const char* kDiscoveryRows[] = {"Moments", "Trends", "Nearby", "Blocked Users"};
constexpr const char* kDiscoveryImages[] = {"1664-lightning-bolt", "1666-line-chart", "1597-map-location", "1577-male"};
constexpr const char* kSuggestedImage = "1577-male";

// The discovery and suggestion rows' pictures: white on a dark theme; on a light one the dark grey
// they are drawn in (the person, a black template, takes the same grey so the column matches).
std::shared_ptr<kit::Image> rowImage(const char* name, bool dark) {
    return kit::tintedImage(kit::imageNamed(name), dark ? kit::Color::whiteColor() : kit::Color::gray(0.3));
}

}  // namespace

std::shared_ptr<QMBRSearchMenuViewController> QMBRSearchMenuViewController::init() {
    auto menu = std::make_shared<QMBRSearchMenuViewController>();
    std::weak_ptr<QMBRSearchMenuViewController> weak = menu;
    // Observing starts here, before any view exists, so a search saved early still marks the list
    // as outdated. It cannot be done in the constructor, where no shared pointer exists yet to
    // make the weak one from. The weak pointer keeps the observer from holding the menu alive.
    menu->m_savedSearchObserver = kit::NotificationCenter::defaultCenter().addObserver(
        menu.get(), kSavedSearchesChangedNotification, [weak](const kit::Notification&) {
            if (auto s = weak.lock()) s->savedSearchesChanged();
        });
    return menu;
}

// Account "1" uses the plain name; account "7" gets "7-savesearches.plist". Separate files keep
// one account's searches out of another's list.
std::string QMBRSearchMenuViewController::savedSearchesArchiveName(const std::string& accountId) {
    return accountId == "1" ? std::string("savesearches.plist") : accountId + "-savesearches.plist";
}

// A user matches when the handle or the display name starts with the text. Empty text matches any
// user with an ASCII handle, since the comparison loop has nothing to reject. The order of the
// input is kept.
std::vector<std::shared_ptr<QMBRUser>> QMBRSearchMenuViewController::usersMatching(
    const std::vector<std::shared_ptr<QMBRUser>>& users, const std::string& text) {
    const bool asciiText = isAscii(text);
    std::vector<std::shared_ptr<QMBRUser>> out;
    for (const auto& user : users) {
        // Dropping nulls here lets the completion list and openCompletion use the filtered users
        // without a test.
        if (!user) continue;
        if (startsWithIgnoringCaseAndAccents(user->screen_name(), text, asciiText) ||
            startsWithIgnoringCaseAndAccents(user->name(), text, asciiText))
            out.push_back(user);
    }
    return out;
}

void QMBRSearchMenuViewController::runSearch(const std::string& phrase) {
    auto screen = QMBRSearchViewController::init();
    // The phrase is handed over before the push, so the screen has it by the time it appears.
    screen->passSearchPhrase(phrase);
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void QMBRSearchMenuViewController::focusSearch() {
    if (!m_searchField) return;
    // The field sits in the table's header and may be scrolled out of sight. The top lies at minus
    // the inset: with an inset of 64 the offset is -64.
    if (auto table = tableView()) table->setContentOffset({0, -table->contentInset().top}, false);
    m_searchField->becomeFirstResponder();
}

std::vector<kit::KeyCommand> QMBRSearchMenuViewController::keyCommands() {
    std::weak_ptr<QMBRSearchMenuViewController> weak = self();
    return {{"f", kit::KeyModifierCommand, "Run Search", [weak] {
                 if (auto s = weak.lock()) s->focusSearch();
             }}};
}

// ---- Saved searches ----

void QMBRSearchMenuViewController::loadArchive() {
    auto list = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRSavedSearches>(
        QMBRCache::createArchiverCacheDirectory() + savedSearchesArchiveName(QMBRCurrentAccount::rowIdText()));
    // An empty result leaves m_bookmarks as it was. After an account change that is null, so the
    // table shows the spinner row and not an empty list.
    if (list.empty()) return;
    m_bookmarks = std::move(list);
}

void QMBRSearchMenuViewController::saveArchive() const {
    // A list that was never loaded is written as an empty one.
    const auto list = m_bookmarks.value_or(std::vector<std::shared_ptr<QMBRSavedSearches>>{});
    kit::KeyedArchiver::archiveRootObject(list, QMBRCache::createArchiverCacheDirectory() +
                                                    savedSearchesArchiveName(QMBRCurrentAccount::rowIdText()));
}

void QMBRSearchMenuViewController::getBookmarks() {
    const double now = kit::Clock::current().now();
    // Age decides whether to ask again, and an age of exactly kReloadInterval still counts as
    // recent. Without a time, as on first use or after an account change, the request goes out at
    // once.
    if (m_lastReloadTime && now - *m_lastReloadTime <= kReloadInterval) {
        // A search saved since the list came is shown now, whatever the interval says.
        if (m_savedSearchesChanged) requestSavedSearches();
        return;
    }
    requestSavedSearches();
    // The time is taken when the request goes out, not when it is answered, so a failed request
    // counts towards the interval too. The early request for a changed list above leaves the time
    // alone.
    m_lastReloadTime = now;
    if (m_topTweets) m_topTweets->findTopTweets();
}

void QMBRSearchMenuViewController::requestSavedSearches() {
    // Cleared before sending: a search saved while this request is under way sets the flag again
    // and brings about another request.
    m_savedSearchesChanged = false;
    // Set before the send, so the ended handler is what clears it, however soon it runs.
    m_bookmarksLoading = true;
    const bool sent = QMBRClientRequest::send<QMBRTwitterClient>(
        weak_from_this(), [](QMBRTwitterClient& client) { client.getSavedSearches(); },
        {.values = [this](const auto& results) { savedSearchesFound(results); },
         .failed = [this](const auto& failure) { savedSearchesFailed(failure); },
         .ended = [this] {
             m_bookmarksLoading = false;
             endRefreshingWhenIdle();
         }});
    // Nothing went out, so no reply will clear the flag. Left set, it would keep
    // endRefreshingWhenIdle from ever stopping the spinner.
    if (!sent) m_bookmarksLoading = false;
}

void QMBRSearchMenuViewController::savedSearchesChanged() {
    m_savedSearchesChanged = true;
    // On screen (the save answered after the user came back), the list is asked for at once;
    // otherwise on its next appearance.
    if (isViewLoaded() && view()->window()) requestSavedSearches();
}

void QMBRSearchMenuViewController::refresh() {
    // Worked out before getBookmarks, which moves m_lastReloadTime. When the interval has passed,
    // getBookmarks asks for the popular tweets itself; when it has not, the line further down
    // does. Either way they are asked for once.
    const bool due = !m_lastReloadTime || kit::Clock::current().now() - *m_lastReloadTime > kReloadInterval;
    getBookmarks();
    // A pull always asks for the popular tweets again (without a place yet, nothing is asked).
    if (!due && m_topTweets) m_topTweets->findTopTweets();
    // Covers the case where neither request was started; otherwise the replies end the refresh.
    endRefreshingWhenIdle();
}

// Both the saved searches and the popular tweets call this when they finish. The first to finish
// returns early because the other is still loading, and the last one stops the spinner.
void QMBRSearchMenuViewController::endRefreshingWhenIdle() {
    if (m_bookmarksLoading || (m_topTweets && m_topTweets->isLoading())) return;
    m_refreshing = false;
    if (auto control = refreshControl()) control->endRefreshing();
}

void QMBRSearchMenuViewController::pulled() {
    // The completion list has nothing to refresh; a pull during a refresh waits for that one.
    if (m_completionActive) {
        if (auto control = refreshControl()) control->endRefreshing();
        return;
    }
    if (m_refreshing) return;
    // Stays set until endRefreshingWhenIdle finds both loads finished.
    m_refreshing = true;
    refresh();
}

std::shared_ptr<kit::RefreshControl> QMBRSearchMenuViewController::refreshControl() const {
    // Asking must not load the view.
    if (!isViewLoaded()) return nullptr;
    // The cast is there to call tableView() from a const method; the table is used just to read
    // its control.
    auto table = const_cast<QMBRSearchMenuViewController*>(this)->tableView();
    return table ? table->refreshControl() : nullptr;
}

void QMBRSearchMenuViewController::savedSearchesFound(const std::vector<kit::Value>& results) {
    std::vector<std::shared_ptr<QMBRSavedSearches>> list;
    // Values that do not hold a saved search are skipped, so the list has no null entries.
    for (const auto& v : results)
        if (auto s = v.getObject<QMBRSavedSearches>()) list.push_back(std::move(s));
    // An empty reply still sets a list. That differs from null: the spinner row goes and the
    // section is empty.
    m_bookmarks = std::move(list);
    // While completion rows are on show the table is left alone; showCompletion(false) reloads it
    // with the new list.
    if (!isShowingCompletion())
        if (auto table = tableView()) table->reloadData();
    // Written even when the list is empty, so searches deleted on the service do not come back
    // from the archive.
    saveArchive();
}

void QMBRSearchMenuViewController::savedSearchesFailed(const QMBRRequestFailure& failure) {
    // A refusal the client has already shown: the list stays as it is.
    if (failure.status != 0) return;
    if (failure.description.empty()) {
        // Nothing readable (or no saved searches). The archive keeps its entries: the next
        // appearance shows them again.
        m_bookmarks = std::vector<std::shared_ptr<QMBRSavedSearches>>{};
    } else {
        // The connection failed: the list shown stays.
        if (auto toasts = QMBRToastSink::shared()) toasts->showError("Error", failure.description);
        // Nothing had been loaded, so an empty list takes the place of the spinner row.
        if (!m_bookmarks) m_bookmarks = std::vector<std::shared_ptr<QMBRSavedSearches>>{};
    }
    if (auto table = tableView()) table->reloadData();
}

void QMBRSearchMenuViewController::deleteBookmarkAtRow(int64_t row) {
    // Guards the index before it is used: the list may have been replaced by a reply since the row
    // was drawn.
    if (!m_bookmarks || row < 0 || size_t(row) >= m_bookmarks->size()) return;
    auto record = (*m_bookmarks)[size_t(row)];
    // The reply goes unheard: the list does not wait for it, and a failed delete leaves the search on
    // the service, where the next list reply finds it.
    QMBRClientRequest::send<QMBRTwitterClient>([&](QMBRTwitterClient& client) { client.destroySearchWithID(record->sid()); },
                                               {});
    m_bookmarks->erase(m_bookmarks->begin() + row);
    if (auto table = tableView()) table->reloadData();
    // viewWillAppear reads the archive again, so without this write the deleted search would
    // return on the next visit.
    saveArchive();
}

// ---- Field, scopes, completion ----

int64_t QMBRSearchMenuViewController::selectedScope() const {
    // No control yet, or no segment selected (an index below 0), counts as scope 0, the tweets.
    return m_scopeControl ? std::max<int64_t>(0, m_scopeControl->selectedSegmentIndex()) : 0;
}

void QMBRSearchMenuViewController::setSelectedScope(int64_t scope) {
    if (m_scopeControl) m_scopeControl->setSelectedSegmentIndex(scope);
    // Nearby needs a place. startLocation does nothing while a manager exists, but after
    // viewWillDisappear has dropped it, choosing Nearby starts a new one.
    if (scope == QMBRSearchCompleteTableViewController::Nearby) startLocation();
    reloadCompletion();
}

void QMBRSearchMenuViewController::reloadCompletion() {
    // The rows are rebuilt first, because the table's counts and cells are read from m_results
    // when it reloads.
    if (m_results) m_results->reload();
    // The completion rows are shown by this screen's own table: it must forget the rows it counted
    // before, or a scroll asks for rows the new scope does not have.
    if (m_completionActive) {
        if (auto table = tableView()) table->reloadData();
    }
}

bool QMBRSearchMenuViewController::isShowingCompletion() const { return m_completionActive; }

void QMBRSearchMenuViewController::showCompletion(bool show) {
    // Only a repeated hide is skipped. A repeated show goes on, since this is also how the rows
    // follow each change of the text.
    if (show == m_completionActive && !show) return;
    m_completionActive = show;
    // Pulling to refresh is for the menu, so it is switched off while completion rows are on show.
    if (auto control = refreshControl()) control->setEnabled(!show);
    // Must come before the table's reload, which takes its counts from these rows.
    if (show && m_results) m_results->reload();
    if (auto table = tableView()) table->reloadData();
}

void QMBRSearchMenuViewController::searchTextChanged() {
    const std::string text = m_searchField ? m_searchField->text() : std::string();
    // Filtered before showCompletion, which rebuilds the rows from m_filteredUsers; the other way
    // round the friends would lag one keystroke behind.
    if (m_usersLoaded) filterContentForUser(text);
    // Completion shows while there is text, and also for an empty field that has the focus. It
    // takes an empty field without focus to bring the menu back.
    showCompletion(!text.empty() || (m_searchField && m_searchField->isFirstResponder()));
}

void QMBRSearchMenuViewController::loadContactArchive() {
    const std::string account = QMBRCurrentAccount::rowIdText();
    // Named like the saved searches: "contacts.plist" for account "1", "7-contacts.plist" for
    // account "7".
    const std::string name = account == "1" ? std::string("contacts.plist") : account + "-contacts.plist";
    auto list = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRUser>(QMBRCache::createArchiverCacheDirectory() + name);
    if (list.empty()) return;  // tried again on the next focus
    m_users = std::move(list);
    m_usersLoaded = true;
}

void QMBRSearchMenuViewController::filterContentForUser(const std::string& text) {
    m_filteredUsers = usersMatching(m_users, text);
}

void QMBRSearchMenuViewController::searchButtonClicked() {
    const std::string text = m_searchField ? m_searchField->text() : std::string();
    auto* nav = navigationController();
    if (!nav) return;
    // Done before the push, so the menu and not the completion list is there when the user comes
    // back.
    showCompletion(false);
    // The scope picks the result screen; tweets fall under the default.
    switch (selectedScope()) {
    case QMBRSearchCompleteTableViewController::People: {
        auto screen = QMBRUserSearchViewController::init();
        screen->setQuery(text);
        nav->pushViewController(screen, true);
        break;
    }
    case QMBRSearchCompleteTableViewController::Nearby: {
        auto screen = QMBRNearbyListViewController::init();
        screen->setSearchPhrase(text);
        nav->pushViewController(screen, true);
        break;
    }
    default: runSearch(text);
    }
}

// The numbers refer to the rows laid out by sectionsFor. The scope is the one those rows were
// built for, passed in by the list and not read from the control.
void QMBRSearchMenuViewController::openCompletion(int64_t scope, int64_t section, int64_t row) {
    const std::string text = m_searchField ? m_searchField->text() : std::string();
    // The same conversion as in the row's label, so the account opened is the one the row named.
    const std::string u = QMBRSearchCompleteTableViewController::screenNameFromText(text);
    auto* nav = navigationController();
    if (!nav) return;
    using C = QMBRSearchCompleteTableViewController;
    if (m_searchField) m_searchField->resignFirstResponder();
    showCompletion(false);
    if (scope == C::Tweets) {
        // Row 0 searches the text as typed and row 1 as a hashtag: "cats" becomes "#cats".
        if (section == 0) return runSearch(row == 0 ? text : "#" + text);
        // A tag that is no longer there is ignored. A negative row would turn into a huge size_t
        // and fail the same test.
        if (size_t(row) < m_hashTags.size()) runSearch("#" + m_hashTags[size_t(row)]);
        return;
    }
    // This scope has a single row, so section and row need no look.
    if (scope == C::Nearby) {
        auto screen = QMBRNearbyListViewController::init();
        screen->setSearchPhrase(text);
        nav->pushViewController(screen, true);
        return;
    }
    // Section 1 holds the matching friends, in the order of m_filteredUsers.
    if (section == 1) {
        if (size_t(row) < m_filteredUsers.size())
            CorvanaScreenFactory::push(*this, "profile", params({{"screen_name", m_filteredUsers[size_t(row)]->screen_name()}}));
        return;
    }
    // The cases follow the order of the People rows in sectionsFor.
    switch (row) {
    case 0: {
        auto screen = QMBRUserSearchViewController::init();
        screen->setQuery(text);
        nav->pushViewController(screen, true);
        break;
    }
    case 1: CorvanaScreenFactory::push(*this, "profile", params({{"screen_name", u}})); break;
    case 2: CorvanaScreenFactory::push(*this, "user.timeline", params({{"screen_name", u}})); break;
    case 3: CorvanaScreenFactory::push(*this, "user.photos", params({{"screen_name", u}})); break;
    // Mentions have no screen of their own here: they are a tweet search for the handle, such as
    // "@john_smith".
    case 4: runSearch("@" + u); break;
    default: break;
    }
}

// The keyboard's Search key gives up the focus and then takes the same way as the search button.
bool QMBRSearchMenuViewController::textFieldShouldReturn(kit::TextField& field) {
    field.resignFirstResponder();
    searchButtonClicked();
    return true;
}

void QMBRSearchMenuViewController::textFieldDidBeginEditing(kit::TextField&) {
    // The contacts are read on focus and not with the screen, and once loaded they are not read
    // again. They have to be there before searchTextChanged, which skips the filter without them.
    if (!m_usersLoaded) loadContactArchive();
    searchTextChanged();
}

// ---- Location ----

void QMBRSearchMenuViewController::startLocation() {
    // One manager at a time; viewWillDisappear resets it, and that allows a fresh start.
    if (m_locationManager) return;
    m_locationManager = kit::LocationManager::make();
    // The delegate is set before updates start, so the first fix has someone to go to.
    m_locationManager->setDelegate(std::static_pointer_cast<kit::LocationManagerDelegate>(self()));
    m_locationManager->startUpdatingLocation();
}

void QMBRSearchMenuViewController::locationManagerDidUpdateLocation(kit::LocationManager& manager,
                                                                   const kit::LocationFix& fix) {
    // One fix per start is enough, so updates end with the first.
    manager.stopUpdatingLocation();
    char text[64];
    // The coordinates stand in until a street is known. Four decimals, about 11 metres of
    // latitude: 51.50741 and -0.12776 become "51.5074, -0.1278".
    std::snprintf(text, sizeof text, "%.4f, %.4f", fix.latitude, fix.longitude);
    m_currentLocationa = text;
    reloadCompletion();
    // The first fix chooses the place for the popular tweets and returns before the address
    // lookup, so the Nearby row keeps the coordinates for now.
    if (m_firstLoad) {
        m_firstLoad = false;
        if (m_topTweets) m_topTweets->findClosestTrends(fix.latitude, fix.longitude);
        return;
    }
    // A later fix names the street when the lookup finds exactly one; otherwise the coordinates stay.
    std::weak_ptr<QMBRSearchMenuViewController> weak = self();
    QMBRAddressLookup::reverseLookUp({fix.latitude, fix.longitude}, [weak](std::string place) {
        auto s = weak.lock();
        if (!s || place.empty()) return;
        s->m_currentLocationa = std::move(place);
        s->reloadCompletion();
    });
}

void QMBRSearchMenuViewController::locationManagerDidFail(kit::LocationManager& manager, const std::string&) {
    manager.stopUpdatingLocation();
    // Empty text turns the Nearby row back to "Locating..." the next time the rows are built.
    m_currentLocationa.clear();
    if (m_firstLoad) {
        m_firstLoad = false;
        // Without a position the popular tweets fall back to the worldwide ones, so their section
        // need not stay empty. This applies to the first attempt; a later failure leaves them as
        // they are.
        if (m_topTweets) m_topTweets->useWorldwide();
    }
}

// ---- Screen ----

void QMBRSearchMenuViewController::applyTheme() {
    auto& colors = QMBRColors::instance();
    auto table = tableView();
    if (!table) return;
    const int64_t theme = defaults().integerForKey("uiThemeUse");
    kit::Color background = kit::Color::rgb8(239, 239, 244);
    // Theme 9 takes the gradient's top colour if there is one and otherwise goes on to the dark
    // test. Among dark themes, 10 and 11 use the odd-row background and the others a fixed dark
    // grey; light themes keep the pale grey above.
    if (theme == 9 && colors.otherGradientTop()) background = *colors.otherGradientTop();
    else if (colors.themeIsDark()) background = theme == 10 || theme == 11 ? colors.oddBackground() : kit::Color::rgb8(42, 42, 42);
    table->setBackgroundColor(background);
    view()->setBackgroundColor(background);
    table->setSeparatorColor(defaults().boolForKey("separator") ? colors.separatorColor() : std::nullopt);
    if (auto control = table->refreshControl())
        control->setSpinnerStyle(colors.themeIsDark() ? kit::ActivityIndicatorView::Style::White
                                                      : kit::ActivityIndicatorView::Style::Gray);
    if (m_searchField) {
        m_searchField->setTextColor(colors.themeIsDark() ? colors.textForground() : kit::Color::blackColor());
        m_searchField->setBackgroundColor(colors.themeIsDark() ? colors.oddBackground() : kit::Color::whiteColor());
    }
}

void QMBRSearchMenuViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    const double width = view()->bounds().size.width;
    // The header's 88 points hold the field from 6 to 42 and the scopes from 48 to 80, with 8 left
    // below.
    auto header = std::make_shared<kit::View>(kit::Rect{0, 0, width, 88});
    header->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_searchField = kit::TextField::make({8, 6, width - 16, 36});
    m_searchField->setPlaceholder("Search Twitter");
    m_searchField->setReturnKeyType(kit::ReturnKeyType::Search);
    m_searchField->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_searchField->setDelegate(std::static_pointer_cast<kit::TextFieldDelegate>(self()));
    std::weak_ptr<QMBRSearchMenuViewController> weak = self();
    // The menu owns the control and the control owns this closure, so a strong pointer here would
    // keep both alive for good. The other closures below are weak for the same reason.
    m_searchField->addTarget([weak](kit::Control&) {
        if (auto s = weak.lock()) s->searchTextChanged();
    }, kit::ControlEventEditingChanged);
    header->addSubview(m_searchField);
    m_scopeControl = kit::SegmentedControl::make({"Tweets", "People", "Nearby"});
    m_scopeControl->setFrame({8, 48, width - 16, 32});
    m_scopeControl->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_scopeControl->setSelectedSegmentIndex(0);
    m_scopeControl->addTarget([weak](kit::Control&) {
        // Goes through setSelectedScope, so that choosing Nearby also starts the location.
        if (auto s = weak.lock()) s->setSelectedScope(s->scopeControl()->selectedSegmentIndex());
    }, kit::ControlEventValueChanged);
    header->addSubview(m_scopeControl);
    if (auto table = tableView()) {
        table->setTableHeaderView(header);
        // A short list can still be pulled down to refresh it.
        table->setAlwaysBounceVertical(true);
        auto control = kit::RefreshControl::make();
        control->setPullDistance(kPullDistance);
        control->addTarget([weak](kit::Control&) {
            if (auto s = weak.lock()) s->pulled();
        }, kit::ControlEventValueChanged);
        table->setRefreshControl(control);
    }

    m_results = QMBRSearchCompleteTableViewController::init();
    // The list finds its data through this pointer; until it is set, its reload() returns without
    // doing anything.
    m_results->setParentViewControllers(weak);

    setTitle("Search");
    auto compose = kit::BarButtonItem::withImage(kit::imageNamed("1512-compose"), kit::BarButtonItemStyle::Plain,
                                                 [weak](kit::BarButtonItem&) {
                                                     if (auto s = weak.lock()) CorvanaScreenFactory::present(*s, "compose");
                                                 });
    compose->setAccessibilityLabel("New Tweet");
    navigationItem().setRightBarButtonItem(compose);
    // Remembered so that viewWillAppear can tell when the account has changed.
    m_currentScreenName = QMBRAccount::sharedInstance().screenName();
    // The hashtag screen is made just to read its stored list and is not shown.
    m_hashTags = QMBRHashtagViewController::initWithStyle(kit::TableViewStyle::Plain)->getRecentHashTags();
    applyTheme();
    m_topTweets = QMBRTopTweets::init();
    m_topTweets->setOwner(weak);
    // New tweets reload the table while the menu is on show; during completion they wait for the
    // reload in showCompletion(false).
    m_topTweets->setOnChange([weak] {
        if (auto s = weak.lock(); s && !s->isShowingCompletion())
            if (auto table = s->tableView()) table->reloadData();
    });
    m_topTweets->setOnIdle([weak] {
        if (auto s = weak.lock()) s->endRefreshingWhenIdle();
    });
    startLocation();  // the place of the popular tweets
}

void QMBRSearchMenuViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    // Forgets a link tap left over from before, which would otherwise swallow the next tap on a
    // tweet.
    m_linkTapped = false;
    if (auto table = tableView(); table && table->indexPathForSelectedRow())
        table->deselectRowAtIndexPath(*table->indexPathForSelectedRow(), false);
    const std::string screenName = QMBRAccount::sharedInstance().screenName();
    if (screenName != m_currentScreenName) {
        // Another account: its own saved searches and hashtags.
        m_currentScreenName = screenName;
        // Null, not empty: the spinner row shows until this account's list arrives.
        m_bookmarks.reset();
        // Without a time getBookmarks asks at once, however recently the other account's list
        // came.
        m_lastReloadTime.reset();
        m_hashTags = QMBRHashtagViewController::initWithStyle(kit::TableViewStyle::Plain)->getRecentHashTags();
    }
    // The archive comes first so that there are rows to show straight away; the reply to
    // getBookmarks then replaces them.
    loadArchive();
    getBookmarks();
    applyTheme();
    if (auto table = tableView()) table->reloadData();
    std::weak_ptr<QMBRSearchMenuViewController> weak = self();
    // Links are observed while this screen is showing. viewWillDisappear drops the token, so a
    // link tapped on another screen is not opened from here as well.
    m_linkObserver = kit::NotificationCenter::defaultCenter().addObserver(
        this, HXCoreTextView::kURLNotification, [weak](const kit::Notification& n) {
            if (auto s = weak.lock()) s->handleTweetNotification(n.object);
        });
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withTitle("Edit", kit::BarButtonItemStyle::Bordered,
                                                                        [weak](kit::BarButtonItem& item) {
        auto s = weak.lock();
        if (!s) return;
        // Read at the moment of the tap, so the button and its title follow the table's actual
        // state.
        const bool editing = !s->isEditing();
        s->setEditing(editing, true);
        item.setTitle(editing ? "Done" : "Edit");
    }));
}

void QMBRSearchMenuViewController::handleTweetNotification(const kit::Value& object) {
    const std::string link = object["link"].toString();
    if (link.empty()) return;
    // The same tap may also select the tweet's row; tableViewDidSelectRowAtIndexPath uses the flag
    // to leave that selection out.
    m_linkTapped = true;
    kit::Value::Dictionary p{{"url", kit::Value(link)}};
    // The tweet goes along when the notification carries one; the link alone is enough to open the
    // screen.
    if (auto message = object["message"].getObject<QMBRMessage>()) p["message"] = kit::Value::object(message);
    CorvanaScreenFactory::push(*this, "link", kit::Value(std::move(p)));
}

void QMBRSearchMenuViewController::viewWillDisappear(bool animated) {
    kit::TableViewController::viewWillDisappear(animated);
    // Assigning an empty token ends the link observation.
    m_linkObserver = {};
    if (m_locationManager) {
        // The delegate goes first, so a fix already on its way does not reach a screen that has
        // left.
        m_locationManager->setDelegate({});
        m_locationManager->stopUpdatingLocation();
        m_locationManager.reset();
        m_firstLoad = false;  // leaving before the first fix ends the place lookup
    }
}

int64_t QMBRSearchMenuViewController::numberOfSectionsInTableView(kit::TableView& table) {
    // While completion is active the table's questions go to m_results, which keeps counts,
    // headers and cells from one source.
    if (m_completionActive && m_results) return m_results->numberOfSectionsInTableView(table);
    // The popular tweets are section 3, the last, so leaving them out when there are none does not
    // shift the numbers of the others.
    return m_topTweets && !m_topTweets->topTweets().empty() ? 4 : 3;
}

std::optional<double> QMBRSearchMenuViewController::tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& path) {
    // Tweets vary in height and are measured by m_topTweets; the menu and completion rows are 44
    // points.
    if (!m_completionActive && path.section == 3 && m_topTweets) return m_topTweets->heightForRow(path.row);
    return 44;
}

int64_t QMBRSearchMenuViewController::tableViewNumberOfRowsInSection(kit::TableView& table, int64_t section) {
    if (m_completionActive && m_results) return m_results->tableViewNumberOfRowsInSection(table, section);
    switch (section) {
    // No list yet means one row, for the spinner; a loaded list that is empty means none.
    case 0: return m_bookmarks ? int64_t(m_bookmarks->size()) : 1;
    case 1: return 4;
    case 2: return 1;
    case 3: return m_topTweets ? int64_t(m_topTweets->topTweets().size()) : 0;
    default: return 0;
    }
}

std::string QMBRSearchMenuViewController::tableViewTitleForHeaderInSection(kit::TableView& table, int64_t section) {
    if (m_completionActive && m_results) return m_results->tableViewTitleForHeaderInSection(table, section);
    if (section == 0) return m_bookmarks && !m_bookmarks->empty() ? "Saved Searches" : "";
    if (section == 2) return "Suggested Users";
    if (section == 3) return "#Trending near you";
    return {};
}

std::shared_ptr<kit::View> QMBRSearchMenuViewController::tableViewViewForHeaderInSection(kit::TableView& table,
                                                                                        int64_t section) {
    // Asks the title method and so serves the menu and the completion list alike. An empty title
    // gives no header view.
    const std::string title = tableViewTitleForHeaderInSection(table, section);
    if (title.empty()) return nullptr;
    auto header = std::make_shared<kit::View>(kit::Rect{0, 0, table.bounds().size.width, 36});
    auto label = kit::Label::make({15, 12, table.bounds().size.width - 30, 20}, title);
    auto& colors = QMBRColors::instance();
    label->setTextColor(colors.themeIsDark() ? colors.textSubForeground() : kit::Color::darkGrayColor());
    label->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    header->addSubview(label);
    return header;
}

std::string QMBRSearchMenuViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    if (m_completionActive) return {};
    // The hint appears under the same condition that makes rows editable, so it is not shown over
    // the spinner row.
    return section == 0 && m_bookmarks && !m_bookmarks->empty() ? "Swipe to delete a saved search" : "";
}

std::shared_ptr<kit::TableViewCell> QMBRSearchMenuViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    if (m_completionActive && m_results) return m_results->tableViewCellForRowAtIndexPath(table, path);
    if (path.section == 3 && m_topTweets)
        if (auto row = m_topTweets->cellForRow(table, path.row)) return row;
    // A new cell is made for the row instead of a reused one, so no spinner, picture or text from
    // another row has to be cleared.
    auto cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, "SearchMenuCell");
    auto& colors = QMBRColors::instance();
    const bool dark = colors.themeIsDark();
    if (auto f = QMBRFonts::sharedInstance().fontOfSize(18)) cell->textLabel()->setFont(*f);
    cell->textLabel()->setTextColor(dark ? colors.textForground() : kit::Color::blackColor());
    cell->setBackgroundColor(dark ? colors.oddBackground() : kit::Color::whiteColor());
    cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    if (path.section == 0) {
        if (!m_bookmarks) {
            // The list is on its way.
            cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
            auto spinner = kit::ActivityIndicatorView::make(
        QMBRColors::instance().themeIsDark() ? kit::ActivityIndicatorView::Style::White : kit::ActivityIndicatorView::Style::Gray);
            const double width = table.bounds().size.width;
            // Centres a 20-point spinner: at a width of 320 it starts at 150, and 12 points above
            // and below fill the 44-point row.
            spinner->setFrame({width / 2 - 10, 12, 20, 20});
            spinner->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin);
            spinner->setHidesWhenStopped(true);
            spinner->startAnimating();
            cell->contentView()->addSubview(spinner);
        } else if (size_t(path.row) < m_bookmarks->size()) {
            cell->textLabel()->setText((*m_bookmarks)[size_t(path.row)]->name());
        }
    } else if (path.section == 1) {
        cell->textLabel()->setText(kDiscoveryRows[path.row]);
        cell->imageView()->setImage(rowImage(kDiscoveryImages[path.row], dark));
    } else {
        cell->textLabel()->setText("Who to Follow");
        cell->imageView()->setImage(rowImage(kSuggestedImage, dark));
    }
    return cell;
}

void QMBRSearchMenuViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    // The list deselects the row itself before calling openCompletion.
    if (m_completionActive && m_results) return m_results->tableViewDidSelectRowAtIndexPath(table, path);
    table.deselectRowAtIndexPath(path, true);
    auto* nav = navigationController();
    if (!nav) return;
    if (path.section == 0) {
        // The spinner row has no search behind it, so a tap there ends here.
        if (!m_bookmarks || size_t(path.row) >= m_bookmarks->size()) return;
        const auto& record = (*m_bookmarks)[size_t(path.row)];
        auto screen = QMBRSearchViewController::initWithSavedSearch(record->sid());
        // The row shows the record's name, but the search runs on its query; the two may differ.
        screen->passSearchPhrase(record->query());
        nav->pushViewController(screen, true);
        return;
    }
    if (path.section == 1) {
        static constexpr const char* kKinds[] = {"search.moments", "search.trends", "search.nearby", "users"};
        // Blocked users share the "users" screen with other lists and need a parameter to say
        // which, so row 3 is handled apart from the rest.
        if (path.row == 3) CorvanaScreenFactory::push(*this, "users", params({{"kind", "blocks"}}));
        else CorvanaScreenFactory::push(*this, kKinds[path.row]);
        return;
    }
    if (path.section == 3) {
        // Reads the flag and clears it in one step: a tap on a link opens the link and not the
        // tweet as well, and the next tap on the row works again.
        if (std::exchange(m_linkTapped, false)) return;
        if (m_topTweets) m_topTweets->openRow(path.row);
        return;
    }
    CorvanaScreenFactory::push(*this, "search.suggested");
}

bool QMBRSearchMenuViewController::tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath& path) {
    // The spinner row is not a saved search, and completion rows use section 0 too, so both are
    // ruled out.
    return !m_completionActive && path.section == 0 && m_bookmarks && !m_bookmarks->empty();
}

kit::TableViewCellEditingStyle QMBRSearchMenuViewController::tableViewEditingStyleForRowAtIndexPath(
    kit::TableView&, const kit::IndexPath& path) {
    return !m_completionActive && path.section == 0 && m_bookmarks && !m_bookmarks->empty() ? kit::TableViewCellEditingStyle::Delete
                                                                       : kit::TableViewCellEditingStyle::None;
}

void QMBRSearchMenuViewController::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&,
                                                                               kit::TableViewCellEditingStyle style,
                                                                               const kit::IndexPath& path) {
    // The row is checked against the list in deleteBookmarkAtRow, not here.
    if (style == kit::TableViewCellEditingStyle::Delete && path.section == 0) deleteBookmarkAtRow(path.row);
}
