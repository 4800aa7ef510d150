/*
 * Groups the home timeline's rows into one stack per author and keeps this section's badge equal
 * to the home section's. linkedHome finds the home screen and registers this one with it;
 * insertStatuses then rebuilds m_stacks, whose parallel arrays the table methods read by row
 * number. A second timeline, owned by this screen, supplies colours and the sync marker; it is
 * dropped when the screen disappears and made again when it next appears. Refreshing and paging
 * are handed to the home timeline, and tapping a stack pushes a screen with that author's rows.
 */
#include "timelines/QMBRStackedTimelineViewController.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "services/CorvanaSectionsService.h"
#include "services/CorvanaScreenFactory.h"
#include "cells/QMBRGapCell.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "timelines/CorvanaTimelineScreens.h"
#include "timelines/QMBRHomeTimelineViewController.h"
#include "timelines/QMBRStackedTimelineEntryViewController.h"

namespace {

// Screen names are ASCII; folding them byte by byte keeps the rebuild to one hash lookup a row.
std::string foldName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        // Digits, underscores and lower-case letters stay as they are: "Ana_B7" becomes "ana_b7".
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

bool isAscii(const std::string& s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Names outside ASCII fold through full Unicode case mapping.
std::string stackKey(const std::string& name) { return isAscii(name) ? foldName(name) : kit::text::lowercase(name); }

}  // namespace

// One pass, with index mapping each folded name to its slot in the arrays. Rows by Ana, bob, ANA,
// bob and ana give users {Ana, bob} and counts {"3", "2"}; ids and rows hold the first row met for
// each, which is the newest because the input is newest first.
QMBRStackedTimelineViewController::Stacks QMBRStackedTimelineViewController::buildStacks(
    const std::vector<std::shared_ptr<QMBRStatus>>& homeRows, const std::string& accountScreenName) {
    Stacks out;
    std::unordered_map<std::string, size_t> index;
    std::vector<int32_t> counts;
    // There is at most one name per row, so the map does not rehash during the loop.
    index.reserve(homeRows.size());
    for (const auto& row : homeRows) {
        if (!row || !row->message()) continue;
        const std::string& name = row->message()->screenName();
        std::string key = stackKey(name);
        // A known author only gains a count; the name, id and row stored at the first meeting
        // stay.
        if (auto it = index.find(key); it != index.end()) {
            ++counts[it->second];
            continue;
        }
        // The account's own rows (its exact name) form no stack.
        if (name == accountScreenName) continue;
        // The size is read before the pushes below, so it is the slot they are about to fill. Each
        // of the four arrays must grow by one here, or the shared index breaks.
        index.emplace(std::move(key), out.users.size());
        out.users.push_back(name);
        out.ids.push_back(row->message()->statusId());
        out.rows.push_back(row);
        counts.push_back(1);
    }
    out.counts.reserve(counts.size());
    // Counted as numbers and turned into text once, after the last row.
    for (int32_t n : counts) out.counts.push_back(std::to_string(n));
    return out;
}

std::string QMBRStackedTimelineViewController::countLabel(const std::string& count) {
    return count == "1" ? "1 Tweet" : count + " Tweets";
}

std::vector<std::shared_ptr<QMBRStatus>> QMBRStackedTimelineViewController::searchRows(
    const std::vector<std::shared_ptr<QMBRStatus>>& rows, const std::string& text) {
    std::vector<std::shared_ptr<QMBRStatus>> out;
    // An empty needle is found in any string, so without this check an empty search would return
    // every tweet.
    if (text.empty()) return out;
    const std::string needle = kit::text::lowercase(text);
    for (const auto& row : rows) {
        if (!row || !row->message() || isGapMessage(*row->message())) continue;
        const auto& m = *row->message();
        const bool inText = kit::text::lowercase(m.text()).find(needle) != std::string::npos;
        // The flags handle case here, so the raw search text is passed. Searching "an" finds the
        // author Ana by name, but Juan only if the tweet's text contains it.
        const bool byName = kit::text::hasPrefix(m.screenName(), text,
                                                 kit::text::CaseInsensitive | kit::text::DiacriticInsensitive);
        if (inText || byName) out.push_back(row);
    }
    return out;
}

std::shared_ptr<QMBRStackedTimelineViewController> QMBRStackedTimelineViewController::init(
    std::weak_ptr<QMBRTimelineViewController> home) {
    auto screen = std::make_shared<QMBRStackedTimelineViewController>();
    screen->setTitle(kTitle);
    screen->m_friends = std::move(home);
    screen->setShouldRestorePosition(false);
    return screen;
}

std::shared_ptr<QMBRTimelineViewController> QMBRStackedTimelineViewController::friendsViewController() const {
    // A home screen set earlier wins while it is alive; otherwise the sections service is asked.
    // The result is null when there is no service or its home screen is not a timeline screen.
    if (auto home = m_friends.lock()) return home;
    auto sections = CorvanaSectionsService::shared();
    return sections ? std::dynamic_pointer_cast<QMBRTimelineViewController>(sections->homeScreen()) : nullptr;
}

// The home screen, told once to report its batches here.
std::shared_ptr<QMBRTimelineViewController> QMBRStackedTimelineViewController::linkedHome() {
    auto home = friendsViewController();
    if (!home) return nullptr;
    // Remembers a home screen found through the service, so that the next call gets it from
    // m_friends.
    m_friends = home;
    // Registration happens once per home object. If the home screen is replaced, the pointers
    // differ and the new one is told as well.
    if (m_linkedHome.lock() != home) {
        m_linkedHome = home;
        if (auto real = std::dynamic_pointer_cast<QMBRHomeTimelineViewController>(home)) {
            real->setStackedTimelineViewController(std::static_pointer_cast<CorvanaTimelineSection>(
                std::static_pointer_cast<QMBRStackedTimelineViewController>(self())));
        }
    }
    return home;
}

void QMBRStackedTimelineViewController::makeStackTimeline() {
    auto t = makeTimeline("");
    // Read from the user's setting for each new timeline, because viewWillDisappear switches
    // tracking off and then drops the timeline.
    t->setReadTracker(kit::UserDefaults::standardUserDefaults().boolForKey("tlTracker"));
    t->setAutoRefresh(false);
    t->setGetLatest20TweetOnHumanOperation(false);
    setBadge_enable(true);
    setDisableColorize(true);
}

// Rows the screen's own timeline already holds are the same objects as the home rows: only new ones
// are sorted in.
void QMBRStackedTimelineViewController::appendHomeRows() {
    auto home = linkedHome();
    auto t = timeline();
    auto source = home ? home->timeline() : nullptr;
    // Both sides are needed: the own timeline is null after the screen has disappeared, and there
    // may be no home timeline yet.
    if (!t || !source) return;
    // The raw pointers stay valid because t keeps its rows alive, and t is not changed until the
    // comparison is done.
    std::unordered_set<const QMBRStatus*> held;
    held.reserve(size_t(t->count()));
    for (const auto& row : t->timeline()) held.insert(row.get());
    QMBRTimeline::Rows fresh;
    for (const auto& row : source->timeline()) {
        // Compares addresses, not status ids. If the own timeline holds a and b and the home list
        // is c, a, b, then only c is appended.
        if (!held.contains(row.get())) fresh.push_back(row);
    }
    if (!fresh.empty()) t->appendStatuses(fresh);
}

void QMBRStackedTimelineViewController::insertStatuses() {
    // Looked up before the visibility check, because the badge work at the end also runs off
    // screen.
    auto home = linkedHome();
    // Off screen the stacks wait for the screen's next appearance, which builds them: the home rows
    // change with every delivery and every delete of the stream, and rebuilding them each time for a
    // screen nobody sees cost more than the home screen's own merge.
    const auto state = appearanceState();
    if (state == kit::AppearanceState::Appearing || state == kit::AppearanceState::Appeared) {
        // Before the first appearance m_isLoaded is false and the rows are left to viewWillAppear,
        // which appends them itself.
        if (m_isLoaded && timeline()) appendHomeRows();
        auto source = home ? home->timeline() : nullptr;
        // Built from the home rows rather than the own timeline, so deletions there show up too.
        // With no home timeline the stacks are emptied.
        m_stacks = source ? buildStacks(source->timeline(), QMBRAccount::sharedInstance().screenName()) : Stacks{};
        if (isViewLoaded()) reloadTable();
    }
    // The home badge is brought up to date first, since copyBadge takes over whatever it shows.
    if (home) home->updateBadge();
    copyBadge();
    // Calls the base version by name: this class's override would update and copy the badge a
    // second time.
    QMBRTimelineViewController::hideReloadButton();
    m_lastRefresh = kit::Clock::current().now();
}

void QMBRStackedTimelineViewController::copyBadge() {
    auto home = linkedHome();
    // Without a home screen the badge text is empty and the count passed on is 0.
    const std::string value = home ? home->tabBarItem().badgeValue : std::string();
    tabBarItem().badgeValue = value;
    // Inside a navigation controller its tab item gets the same text, so the two agree.
    if (auto nav = navigationController()) nav->tabBarItem().badgeValue = value;
    sectionBadgeChanged(home ? home->shownBadgeCount() : 0);
}

void QMBRStackedTimelineViewController::hideReloadButton() {
    QMBRTimelineViewController::hideReloadButton();
    if (auto home = linkedHome()) home->updateBadge();
    copyBadge();
}

void QMBRStackedTimelineViewController::sectionBadgeChanged(int32_t count) {
    corvana::timelines::showSectionBadge(*this, count);
}

void QMBRStackedTimelineViewController::resetTimeline() {
    // The new timeline must be in place before insertStatuses, which appends the home rows to it.
    // Off screen that call leaves the old stacks standing until the next appearance.
    makeStackTimeline();
    setFirstLoad(true);
    insertStatuses();
}

void QMBRStackedTimelineViewController::didReceiveMemoryWarning() {
    resetTimeline();
    QMBRTimelineViewController::didReceiveMemoryWarning();
}

void QMBRStackedTimelineViewController::clearButton() {
    auto home = linkedHome();
    if (home) home->clearButton();
    // The own timeline is marked separately from the home screen's and may be null once the screen
    // has disappeared.
    if (auto t = timeline()) t->markAllAsRead();
    if (isViewLoaded()) reloadTable();
    // Follows the marking, so that the badge copied next reflects it.
    if (home) home->updateBadge();
    copyBadge();
}

void QMBRStackedTimelineViewController::postButton() {
    CorvanaScreenFactory::present(*this, "compose", kit::Value(kit::Value::Dictionary{{"mode", kit::Value("dm_picker")}}));
}

// ---- Lifecycle ----

void QMBRStackedTimelineViewController::viewDidLoad() {
    m_lastRefresh = 0;
    // Back to false on each load, so that the next viewWillAppear appends the home rows to the
    // timeline made below.
    m_isLoaded = false;
    QMBRTimelineViewController::viewDidLoad();
    // Called for its side effect: from here on the home screen knows where to report its batches.
    linkedHome();
    makeStackTimeline();
    insertStatuses();
    tableView()->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
}

void QMBRStackedTimelineViewController::viewWillAppear(bool animated) {
    // Needed on each return to the screen, because viewWillDisappear sets the timeline to null.
    if (!timeline()) makeStackTimeline();
    // Covers the first appearance after a load. On later ones insertStatuses below does the
    // appending, as m_isLoaded is then true.
    if (!m_isLoaded) appendHomeRows();
    m_isLoaded = true;
    setShouldRestorePosition(false);
    QMBRTimelineViewController::viewWillAppear(animated);
    // The call that catches up on batches which arrived while the screen was away, when
    // insertStatuses had skipped the rebuild.
    insertStatuses();
    updateBadge();
}

void QMBRStackedTimelineViewController::viewDidAppear(bool animated) {
    QMBRTimelineViewController::viewDidAppear(animated);
    if (auto home = linkedHome()) home->updateBadge();
    copyBadge();
}

void QMBRStackedTimelineViewController::viewWillDisappear(bool animated) {
    // With setting 1, leaving the screen marks everything read. This has to come before the
    // timeline is dropped below, since clearButton marks that one too.
    if (QMBRConfiguration::instance().markReadHandler() == 1) clearButton();
    if (auto t = timeline()) t->setReadTracker(false);
    QMBRTimelineViewController::viewWillDisappear(animated);
    // Until the next reset the screen works without a timeline of its own: marking read then touches
    // only the home rows.
    setTimeline(nullptr);
}

void QMBRStackedTimelineViewController::setupNavigationBar() {
    QMBRTimelineViewController::setupNavigationBar();
    setupPostButton();
    setTitle(kTitle);
}

// ---- Paging goes to the home timeline ----

void QMBRStackedTimelineViewController::updateFooterView() { tableView()->setTableFooterView(nullptr); }

void QMBRStackedTimelineViewController::pulldownRefresh() {
    auto home = linkedHome();
    auto source = home ? home->timeline() : nullptr;
    // A load already under way is left to finish rather than started again.
    if (source && !source->isClientActive()) source->getTimelineWithPage(0, false);
    // The home page's arrival ends the spinner; with no load under way nothing else would.
    if (!source || !source->isClientActive()) endRefreshing();
    // With setting 2 the pull itself marks everything read, but only while the home section shows
    // a count.
    if (home && QMBRConfiguration::instance().markReadHandler() == 2 && home->shownBadgeCount() > 0) {
        clearButton();
    }
}

void QMBRStackedTimelineViewController::loadNextPage() {
    auto home = linkedHome();
    auto source = home ? home->timeline() : nullptr;
    if (!source) return;
    // Integer division drops a part page: with two full pages held, or two and a half, the request
    // is for page 3.
    source->getNextTimelineWithPage(source->count() / kPageRows + 1, false);
}

// ---- Table ----

int64_t QMBRStackedTimelineViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    return int64_t(m_stacks.rows.size());
}

std::shared_ptr<kit::TableViewCell> QMBRStackedTimelineViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& p) {
    const size_t i = size_t(p.row);
    // A row past the stacks gets the plain cell, so the arrays are not read out of range.
    if (i >= m_stacks.rows.size()) return table.dequeueReusableCellWithIdentifierForIndexPath("Cell", p);
    const auto& row = m_stacks.rows[i];
    const auto& m = *row->message();
    auto me = self();
    if (isGapMessage(m)) {
        auto cell = std::dynamic_pointer_cast<QMBRGapCell>(table.dequeueReusableCellWithIdentifier(kGapReuseRequested));
        if (!cell || resetCells()) cell = QMBRGapCell::initWithStyle(kit::TableViewCellStyle::Default, kGapReuseIdentifier);
        cell->root = std::static_pointer_cast<QMBRRowFocusListener>(me);
        cell->index = int32_t(i);
        // Tapping a gap row starts the indicator and the stack row loads nothing, so a reused cell
        // may still be spinning.
        cell->activityView()->stopAnimating();
        cell->updateFull(row, true);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(
        table.dequeueReusableCellWithIdentifier(QMBRStatusAltCell::kReuseIdentifier));
    if (!cell) cell = QMBRStatusAltCell::initWithIsEvenQuickActions(true, false);
    cell->setRoot(std::static_pointer_cast<QMBRStatusAltCellRoot>(me));
    cell->setIndex(int32_t(i));
    // The counts array runs parallel to rows, so the range check above covers it as well.
    cell->setReplacementStatus(countLabel(m_stacks.counts[i]));
    cell->setHideRT(true);
    if (disableColorize()) cell->setDisableColorize();
    // Without a timeline of its own the screen clears the row's colour and leaves the marker as it
    // was.
    auto t = timeline();
    // A reused row may carry the previous author's colour: a user without one clears it.
    cell->updateColorGroup(t ? t->colorForUser(m.screenName()) : std::nullopt);
    if (t) {
        // Compared with the author's newest tweet alone: a sync id that belongs to an older tweet
        // in the stack marks nothing.
        cell->setMarker(t->remoteSyncId() >= 1 && m.statusId() == std::to_string(t->remoteSyncId()));
    }
    // Each stack passes true for even, so the rows are not striped.
    cell->updateCell(row, true);
    return cell;
}

void QMBRStackedTimelineViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                         const kit::IndexPath& p) {
    normalScreenTimeline();
    const size_t i = size_t(p.row);
    if (i >= m_stacks.rows.size()) return;
    if (isGapMessage(*m_stacks.rows[i]->message())) {
        // Only the home screen can fill a gap of the home timeline; the stack row loads nothing.
        table.deselectRowAtIndexPath(p, true);
        // There may be no gap cell for the row at this moment, and then nothing is started.
        if (auto cell = std::dynamic_pointer_cast<QMBRGapCell>(table.cellForRowAtIndexPath(p))) {
            cell->activityView()->startAnimating();
        }
        return;
    }
    // The name is passed as first met; the entry screen compares without regard to case and so
    // finds the rows counted here under other spellings. With no home screen it opens an empty
    // list.
    auto entry = QMBRStackedTimelineEntryViewController::initWithScreenNameAndTimeline(m_stacks.users[i],
                                                                                       linkedHome());
    if (!entry) return;
    entry->setStackedTimelineViewController(std::static_pointer_cast<QMBRStackedTimelineViewController>(self()));
    // Without a navigation controller there is nowhere to push, and the entry is released when
    // this method returns.
    if (auto nav = navigationController()) nav->pushViewController(entry, true);
}
