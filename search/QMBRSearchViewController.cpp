/*
 * Runs a Twitter search and shows its results as a timeline under a strip with a search field. A
 * phrase comes from passSearchPhrase() or from the field; beginSearch() then swaps in a fresh
 * timeline and asks for page one, while further pages are requested through
 * timelineRequestForPageSince_id(). The phrase, the filter operator and the saved-search id are
 * the shared state: a set id keeps the archived timeline and turns on read-position sync, which is
 * fetched on appearing and sent on leaving. The options menu saves, tweets, mutes or filters the
 * current phrase.
 */
#include "search/QMBRSearchViewController.h"

#include <functional>

#include "cells/QMBRMenu.h"
#include "search/QMBRSearchMenuViewController.h"
#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/TableView.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRFilter.h"
#include "model/windowOverlay.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Menu title and the search operator it stands for. The operator is appended to the phrase as it
// is, so it must be valid query text. "All" is not listed here because it has no operator;
// filterMenu() adds it.
constexpr const char* kFilterTitles[][2] = {
    {"Photos", "filter:images"}, {"Videos", "filter:videos"},   {"News", "filter:news"},
    {"Links", "filter:links"},   {"Replies", "filter:replies"}, {"Verified", "filter:verified"},
};

// Hands the read-position reply to a function; a failure changes nothing.
class SearchSyncReply final : public QMBRExternalServicesClientDelegate {
public:
    explicit SearchSyncReply(std::function<void(QMBRExternalServicesClient&)> f) : m_f(std::move(f)) {}
    void externalServicesClientSucceeded(QMBRExternalServicesClient& c) override { m_f(c); }
    // Syncing the read position is on the side: the results stay where the user left them.
    void externalServicesClientFailed(QMBRExternalServicesClient&) override {}

private:
    std::function<void(QMBRExternalServicesClient&)> m_f;
};

// A stored "syncType" below 1 means no service: getSync() and updateSync() then return before
// taking a client from the pool.
bool syncServiceChosen() { return defaults().integerForKey("syncType") >= 1; }

}  // namespace

// Has to be applied to each timeline this screen makes, since beginSearch() replaces the one set
// up at creation and the settings live on the timeline.
void QMBRSearchViewController::configureTimeline(QMBRTimeline& t) {
    t.setReadTracker(false);
    // A load the user starts (a pull) asks for the newest page again, not only what is newer than the
    // top row: results are not a stream that only grows at the top.
    t.setGetLatest20TweetOnHumanOperation(true);
}

// An ordinary search: no saved-search id and an empty archive name. The phrase is still empty
// here, so page requests are dropped until one is passed in or typed. view() comes last because
// viewDidLoad() uses shared_from_this(), which needs the object to be owned by a shared_ptr
// already.
std::shared_ptr<QMBRSearchViewController> QMBRSearchViewController::init() {
    auto s = std::make_shared<QMBRSearchViewController>();
    configureTimeline(*s->makeTimeline(""));
    s->setBadge_enable(false);
    s->setDisableColorize(false);
    s->setIsSearch(true);
    s->view();  // the overlay is built over the view at creation
    return s;
}

// Archive name and reload key both carry the account's row id, so two accounts do not share
// results or reload times. The id alone is not enough to search: the phrase still has to arrive
// through passSearchPhrase().
std::shared_ptr<QMBRSearchViewController> QMBRSearchViewController::initWithSavedSearch(const std::string& savedSearchId) {
    auto s = std::make_shared<QMBRSearchViewController>();
    s->m_savedSearchId = savedSearchId;
    const std::string account = QMBRCurrentAccount::rowIdText();
    auto t = s->makeTimeline(savedSearchArchiveName(account, savedSearchId));
    configureTimeline(*t);
    t->setLogTime(savedSearchReloadKey(account, savedSearchId));
    s->setBadge_enable(false);
    s->setDisableColorize(false);
    s->setIsSearch(true);
    s->view();
    return s;
}

// Account "1" and search "42" give "1_savedsearch_42.plist". Changing the format would leave
// archives already on disk unfound.
std::string QMBRSearchViewController::savedSearchArchiveName(const std::string& accountId,
                                                             const std::string& savedSearchId) {
    return accountId + "_savedsearch_" + savedSearchId + ".plist";
}

// Here the search id comes before the account, the reverse of the archive name: account "1" and
// search "42" give "lastReload-savedsearch-42-1".
std::string QMBRSearchViewController::savedSearchReloadKey(const std::string& accountId,
                                                          const std::string& savedSearchId) {
    return "lastReload-savedsearch-" + savedSearchId + "-" + accountId;
}

// Search "42" syncs under "searches.42". An ordinary search yields an empty string, which
// getSync() and updateSync() take as nothing to sync.
std::string QMBRSearchViewController::syncCollection() const {
    return m_savedSearchId.empty() ? std::string() : "searches." + m_savedSearchId;
}

// Stores the phrase and arms the first search, but sends nothing itself: the next viewDidAppear()
// starts it. The field is missing if the view has not loaded yet; viewDidLoad() then fills it from
// m_keyword.
void QMBRSearchViewController::passSearchPhrase(const std::string& phrase) {
    m_keyword = phrase;
    m_initSearch = "YES";
    if (m_searchField) m_searchField->setText(phrase);
}

// "cats" with "filter:images" and retweets blocked becomes "cats filter:images exclude:retweets".
std::string QMBRSearchViewController::hookQuery(const std::string& keyword, const std::string& filter,
                                                bool blockRetweets) {
    std::string q = beginQuery(keyword, filter);
    if (blockRetweets) q += " exclude:retweets";
    return q;
}

// Without a filter the phrase goes out unchanged, with no trailing blank.
std::string QMBRSearchViewController::beginQuery(const std::string& keyword, const std::string& filter) {
    return filter.empty() ? keyword : keyword + " " + filter;
}

// The timeline, not this controller, is the client's delegate, so the results go straight to the
// timeline that asked. It is set before the request so that the answer has a receiver. When the
// pool has no idle client the request is dropped without a message.
void QMBRSearchViewController::requestPage(QMBRTimeline& t, const std::string& query, int32_t page,
                                           const std::string& sinceId) {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
    if (!client) return;
    client->setDelegate(t.shared_from_this());
    client->getResultsWithKeywordWithPage(query, page, sinceId);
}

void QMBRSearchViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) {
    if (m_keyword.empty()) return;
    // The first automatic load of an ordinary search is about to be replaced by the new search: a page
    // for the discarded timeline would never be shown.
    if (m_initSearch == "YES" && m_savedSearchId.empty()) return;
    // Filter and retweet setting are read for each page, so a changed setting takes effect with
    // the next request.
    requestPage(t, hookQuery(m_keyword, m_filter, defaults().boolForKey("blockRetweets")), page, sinceId);
}

// A saved search returns at once and keeps its archived timeline. Otherwise the old results are
// discarded: the table is reloaded against the new, empty timeline before the request goes out, so
// old rows do not linger while waiting. With an empty phrase the screen just ends up cleared.
void QMBRSearchViewController::beginSearch() {
    if (!m_savedSearchId.empty()) return;
    auto t = makeTimeline("");
    configureTimeline(*t);
    setIsSearch(true);
    if (auto table = tableView()) table->reloadData();
    updateFooterView();
    if (m_keyword.empty()) return;
    requestPage(*t, beginQuery(m_keyword, m_filter), 1, "");
}

// The button is hidden after the base has handled the failure, so it ends hidden whatever the base
// did with it.
void QMBRSearchViewController::timelineClientFailed(QMBRTimeline& timeline, const Client& client) {
    QMBRTimelineViewController::timelineClientFailed(timeline, client);
    hideReloadButton();
}

// ---- Screen ----

void QMBRSearchViewController::viewDidLoad() {
    QMBRTimelineViewController::viewDidLoad();
    // The field sits in a strip of its own above the rows.
    const double width = view()->bounds().size.width;
    auto strip = std::make_shared<kit::View>(kit::Rect{0, 0, width, 44});
    strip->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    auto& colors = QMBRColors::instance();
    strip->setBackgroundColor(colors.themeIsDark() ? colors.oddBackground() : kit::Color::rgb8(239, 239, 244));
    // The field leaves 8 points at each side and, being 34 high at y 5, 5 points above and below
    // in the 44-point strip.
    m_searchField = kit::TextField::make({8, 5, width - 16, 34});
    m_searchField->setPlaceholder("Search Twitter");
    m_searchField->setReturnKeyType(kit::ReturnKeyType::Search);
    m_searchField->setDelegate(std::static_pointer_cast<QMBRSearchViewController>(shared_from_this()));
    m_searchField->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_searchField->setText(m_keyword);
    m_searchField->setBackgroundColor(colors.themeIsDark() ? colors.evenBackground() : kit::Color::whiteColor());
    m_searchField->setTextColor(colors.themeIsDark() ? colors.textForground() : kit::Color::blackColor());
    strip->addSubview(m_searchField);
    // Ends 8 points from the right edge, where the full-width field also ends: in a 320-point
    // strip it spans 240 to 312. It overlaps the field, so it stays hidden until
    // showSearchCancel() has shortened the field.
    m_cancelButton = kit::Button::make(kit::ButtonType::System, {width - 80, 5, 72, 34});
    m_cancelButton->setTitle("Cancel");
    m_cancelButton->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
    m_cancelButton->setHidden(true);
    {
        // The controller owns the button, so a strong capture in its action would keep both alive
        // for good.
        std::weak_ptr<QMBRSearchViewController> me = std::static_pointer_cast<QMBRSearchViewController>(shared_from_this());
        m_cancelButton->addTarget([me](kit::Control&) {
            if (auto s = me.lock()) s->searchCancelled();
        }, kit::ControlEventTouchUpInside);
    }
    strip->addSubview(m_cancelButton);
    // As the table's header the strip scrolls away with the rows, which is why focusSearchField()
    // scrolls to the top first.
    if (auto table = tableView()) table->setTableHeaderView(strip);
    m_overlay = windowOverlay::initWithView(view());
    std::weak_ptr<QMBRSearchViewController> weak = std::static_pointer_cast<QMBRSearchViewController>(shared_from_this());
    m_saveButton = kit::BarButtonItem::withImage(kit::imageNamed("1510-share"), kit::BarButtonItemStyle::Plain,
                                                 [weak](kit::BarButtonItem&) {
                                                     if (auto s = weak.lock()) s->saveButtonAction();
                                                 });
    m_saveButton->setTitle("Options");  // the spoken name of the image button
    navigationItem().setRightBarButtonItem(m_saveButton);
}

void QMBRSearchViewController::viewWillAppear(bool animated) {
    QMBRTimelineViewController::viewWillAppear(animated);
    setTitle("Search");
    if (!m_overlay) m_overlay = windowOverlay::initWithView(view());
    // The options button stands alone: the base's own search button would swap the "Search Twitter"
    // field for a search among the rows already shown.
    if (m_saveButton) navigationItem().setRightBarButtonItems({m_saveButton});
}

void QMBRSearchViewController::viewDidAppear(bool animated) {
    QMBRTimelineViewController::viewDidAppear(animated);
    // The flag is lowered before the search starts, so that timelineRequestForPageSince_id() no
    // longer holds back an ordinary search and coming back to this screen does not search again.
    // For a saved search beginSearch() does nothing, but the flag is used up all the same.
    if (m_initSearch == "YES") {
        m_initSearch = "NO";
        beginSearch();
    }
    // Text typed but not submitted, or cleared by Cancel, gives way to the phrase the results
    // belong to.
    if (m_searchField) m_searchField->setText(m_keyword);
    getSync();
}

void QMBRSearchViewController::viewWillDisappear(bool animated) {
    QMBRTimelineViewController::viewWillDisappear(animated);
    updateSync();
}

// Retargets the base's Command-F from its own search to the Twitter field. The other commands pass
// through untouched, and if the base offers no Command-F none is added.
std::vector<kit::KeyCommand> QMBRSearchViewController::keyCommands() {
    auto commands = QMBRTimelineViewController::keyCommands();
    std::weak_ptr<QMBRSearchViewController> weak = std::static_pointer_cast<QMBRSearchViewController>(shared_from_this());
    for (auto& k : commands) {
        if (k.input != "f" || k.modifierFlags != kit::KeyModifierCommand) continue;
        k.discoverabilityTitle = "Search Twitter";
        k.action = [weak] {
            if (auto s = weak.lock()) s->focusSearchField();
        };
    }
    return commands;
}

void QMBRSearchViewController::textFieldDidBeginEditing(kit::TextField&) { showSearchCancel(true); }

void QMBRSearchViewController::textFieldDidEndEditing(kit::TextField&) { showSearchCancel(false); }

// The width is worked out from the strip, not from the field's present width, so repeated calls
// give the same result and a resized strip is taken into account. In a 320-point strip the field
// is 304 wide without the button and 304 - (72 + 8) = 224 with it, ending at 232, 8 points before
// the button.
void QMBRSearchViewController::showSearchCancel(bool shown) {
    if (!m_searchField || !m_cancelButton) return;
    kit::Rect field = m_searchField->frame();
    const double stripWidth = m_searchField->superview() ? m_searchField->superview()->bounds().width() : field.width() + 16;
    field.size.width = stripWidth - 16 - (shown ? m_cancelButton->frame().width() + 8 : 0);
    m_searchField->setFrame(field);
    m_cancelButton->setHidden(!shown);
}

// Empties the field only: m_keyword and the results on screen stay as they were.
void QMBRSearchViewController::searchCancelled() {
    if (!m_searchField) return;
    m_searchField->setText("");
    m_searchField->resignFirstResponder();
    showSearchCancel(false);
}

void QMBRSearchViewController::focusSearchField() {
    if (!m_searchField) return;
    // The resting top of the table is minus its top inset: an inset of 64 gives an offset of -64.
    // The jump is not animated, so the field is in place before it takes the focus.
    if (auto table = tableView()) table->setContentOffset({0, -table->contentInset().top}, false);
    m_searchField->becomeFirstResponder();
}

// ---- Read position ----

std::optional<std::string> QMBRSearchViewController::readingStatusId() {
    // The row at the scroll position counts first, then the newest status loaded. An empty id is
    // treated as none, so callers need to test only for nullopt.
    auto id = statusIdAtScrollPosition();
    if (!id || id->empty()) id = timeline() ? timeline()->latestStatusId() : std::nullopt;
    if (id && id->empty()) id.reset();
    return id;
}

void QMBRSearchViewController::getSync() {
    const std::string collection = syncCollection();
    if (!syncServiceChosen() || collection.empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>(5);
    if (!client) return;
    std::weak_ptr<QMBRSearchViewController> weak = std::static_pointer_cast<QMBRSearchViewController>(shared_from_this());
    // The reply may come after the screen has gone, hence the weak pointer. The timeline is looked
    // up when the reply arrives, not captured, as a new search may have replaced it by then.
    client->setDelegate(std::make_shared<SearchSyncReply>([weak](QMBRExternalServicesClient& c) {
        auto s = weak.lock();
        auto t = s ? s->timeline() : nullptr;
        // "0" or nothing: the service knows no position for this search.
        if (!t || c.lastOtherId().empty() || c.lastOtherId() == "0") return;
        // Text that is not a number, or a value of zero or below, is dropped and the marker stays
        // where it is.
        const auto id = kit::parseInteger(c.lastOtherId());
        if (!id || *id <= 0) return;
        // The position is stored before checkSyncStatus() runs, so that the check works with the
        // new value.
        t->setRemoteSyncId(*id);
        s->setSyncUpdated(true);
        s->checkSyncStatus();
    }));
    client->tweetMarkerGetPositionForAnyTimeline(collection, QMBRAccount::sharedInstance().screenName());
}

void QMBRSearchViewController::updateSync() {
    const std::string collection = syncCollection();
    if (!syncServiceChosen() || collection.empty()) return;
    const auto id = readingStatusId();
    if (!id) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>(5);
    if (!client) return;
    // A pooled client may still carry the delegate of an earlier use. Nobody waits for this
    // answer, so it is cleared.
    client->setDelegate(nullptr);
    client->tweetMarkerUpdatePositionForAnyTimeline(collection, *id, QMBRAccount::sharedInstance().screenName());
}

void QMBRSearchViewController::updateSyncAndDisplay() {
    updateSync();
    auto t = timeline();
    // The position has already been sent by now; only moving the marker on screen is skipped while
    // the timeline is loading or changing.
    if (!t || t->isClientActive() || t->isUpdating()) return;
    t->setIsUpdating(true);
    // Read before the marker is taken out, so that changing the rows cannot shift the position
    // being recorded. The row removeSyncStatus() returns is handed on to moveSyncStatus().
    const auto id = readingStatusId();
    const int32_t previous = removeSyncStatus();
    if (id) {
        const int64_t value = kit::parseInteger(*id).value_or(0);
        t->setRemoteSyncId(value);
        t->setLastSyncId(value);
    }
    moveSyncStatus(previous);
    t->setIsUpdating(false);
}

// The id has to be cleared before beginSearch(), which returns early while one is set. Clearing it
// also ends read-position sync for this screen. The chosen filter stays in force for the new
// phrase.
bool QMBRSearchViewController::textFieldShouldReturn(kit::TextField& field) {
    // A typed phrase makes a saved-search screen an ordinary search.
    m_savedSearchId.clear();
    m_keyword = field.text();
    field.resignFirstResponder();
    beginSearch();
    return true;
}

// ---- Options ----

void QMBRSearchViewController::presentSheet(const std::shared_ptr<kit::AlertController>& sheet) {
    presentViewController(sheet, true);
}

// Built afresh for each use, both to show the sheet and to find the action for a clicked title.
// The actions hold the screen weakly, so an open menu does not keep it alive.
QMBRMenu QMBRSearchViewController::optionsMenu() {
    std::weak_ptr<QMBRSearchViewController> weak = std::static_pointer_cast<QMBRSearchViewController>(shared_from_this());
    QMBRMenu menu;
    menu.add("Save Search", [weak] { if (auto s = weak.lock()) s->saveSearch(); })
        .add("Tweet Search Result", [weak] { if (auto s = weak.lock()) s->tweetSearchResult(); })
        .add("Mute Search Result", [weak] { if (auto s = weak.lock()) s->muteSearchResult(); })
        .add("Filter Results", [weak] {
            auto s = weak.lock();
            if (!s) return;
            // The menu has to be gone before the next sheet can show.
            s->m_filterSheetDelay = kit::RunLoop::main().after(0.5, [weak] {
                if (auto later = weak.lock()) later->showFilterSheet();
            });
        });
    return menu;
}

QMBRMenu QMBRSearchViewController::filterMenu() {
    std::weak_ptr<QMBRSearchViewController> weak = std::static_pointer_cast<QMBRSearchViewController>(shared_from_this());
    // Makes the action for one operator, which it keeps as its own copy. "Photos" stores
    // "filter:images", while "All" stores an empty string and so removes the filter.
    auto filterBy = [weak](std::string op) {
        return [weak, op = std::move(op)] {
            if (auto s = weak.lock()) {
                s->m_filter = op;
                s->filterTimeline();
            }
        };
    };
    QMBRMenu menu;
    menu.add("All", filterBy(""));
    for (const auto& [name, op] : kFilterTitles) menu.add(name, filterBy(op));
    return menu;
}

void QMBRSearchViewController::saveButtonAction() { presentSheet(optionsMenu().sheet("")); }

void QMBRSearchViewController::showFilterSheet() { presentSheet(filterMenu().sheet("Filter Search Results")); }

// The options are tried first, then the filters. Their titles do not overlap; a title added to
// both menus would reach the options entry alone.
void QMBRSearchViewController::actionSheetClickedButton(const std::string& title) {
    if (!optionsMenu().choose(title)) filterMenu().choose(title);
}

void QMBRSearchViewController::saveSearch() {
    // Whatever the save request reports, the overlay goes when it ends. The answer is heard even
    // when this screen has gone meanwhile: the search tab's list must learn of the new entry.
    static const auto answerOwner = std::make_shared<int>(0);
    // Held weakly because the answer can outlive the screen and its overlay.
    std::weak_ptr<windowOverlay> overlay = m_overlay;
    const bool sent = QMBRClientRequest::send<QMBRTwitterClient>(
        answerOwner,
        // The bare phrase: a filter is a view of the results, not part of the search.
        [&](QMBRTwitterClient& client) { client.createSearchWithQuery(m_keyword); },
        {.messages = [](const auto&) {
             kit::NotificationCenter::defaultCenter().post(QMBRSearchMenuViewController::kSavedSearchesChangedNotification);
         },
         .ended = [overlay] {
             if (auto o = overlay.lock()) o->hide();
         }});
    // Shown only if the request went out: the overlay is taken down when the request ends, so
    // without one it would stay up.
    if (sent && m_overlay) {
        m_overlay->setText("Saving search...");
        m_overlay->show();
    }
}

void QMBRSearchViewController::tweetSearchResult() {
    // As a reply to nothing: the phrase and a blank join the text already being written.
    CorvanaScreenFactory::present(*this, "compose", kit::Value(kit::Value::Dictionary{{"mode", kit::Value("reply")},
                                                                                      {"text", kit::Value(m_keyword)}}));
}

// Stores the phrase as a global filter for the account, makes sure filtering is on, then tells the
// user and the running app. Returns true only when the row was written; a failure at any database
// step leaves the settings untouched.
bool QMBRSearchViewController::muteSearchResult() {
    auto& d = defaults();
    bool anyScope = false;
    for (const char* key : {"useFilter", "filterHome", "filterMention", "filterList", "filterDM"})
        anyScope = anyScope || d.boolForKey(key);
    bool stored = false;
    if (auto db = kit::sqlite::Database::open(QMBRDatabase::path())) {
        // The phrase is bound as a parameter, so quotes in it cannot break the statement.
        if (auto st = db->prepare("INSERT INTO globalfilter (accountid, title) VALUES (?, ?)")) {
            st->bind(1, QMBRCurrentAccount::rowIdText()).bind(2, m_keyword);
            stored = !st->bindFailed() && st->run();
        }
    }
    // Saying the phrase is muted, or purging loaded tweets, for a filter that was not stored would be a
    // promise the next launch breaks.
    if (!stored) {
        if (auto toasts = QMBRToastSink::shared()) toasts->showError("Error", "The filter could not be saved");
        return false;
    }
    // If one of the five switches is already on, the user's choice of scopes is left alone. With
    // all of them off, "useFilter" is turned on so that the new filter has an effect.
    if (!anyScope) {
        d.setBool(true, "useFilter");
        d.synchronize();
    }
    auto alert = kit::AlertController::make("Mute Search Keyword",
                                            "All new tweets matching '" + m_keyword +
                                                "' will now be muted from your main timelines. You can remove from the settings",
                                            kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Default, {}});
    presentViewController(alert, true);
    // The stored row alone does not reach objects already running; the notification carries the
    // new filter to whoever observes "addFilter".
    auto filter = QMBRFilter::init();
    filter->setStatusText(m_keyword);
    kit::NotificationCenter::defaultCenter().post("addFilter", {},
                                                  kit::Value(kit::Value::Dictionary{{"filter", kit::Value::object(filter)}}));
    return true;
}
