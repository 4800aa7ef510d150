/*
 * Shows the account's own lists, those it subscribes to and those it was added to, in one table
 * switched by a segmented control. Loading, a change of segment, a reset and a newly created list
 * go through restartSegment, which raises m_generation and starts again at the first page.
 * getListInfoWithCursor sends the request, and pageArrived merges the reply into m_lists, sorts it
 * and archives it. Handlers compare the generation and segment they were made with to the current
 * ones, so a late reply does not alter another segment's rows.
 */
#include "people/QMBRListMineViewController.h"

#include <algorithm>

#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Text.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/SegmentedControl.h"
#include "kit/ui/TableView.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRCurrentAccount.h"
#include "net/QMBRToastSink.h"
#include "model/QMBRList.h"
#include "people/QMBRListClientCallback.h"
#include "people/QMBRListCreateViewController.h"
#include "people/QMBRListTimelineViewController.h"

namespace {

// Case-insensitive order of the second names.
bool byListName(const std::shared_ptr<QMBRList>& a, const std::shared_ptr<QMBRList>& b) {
    // Names that differ in case alone, such as News and news, count as equal here, so a stable
    // sort leaves them in the order they had.
    return kit::text::compare(a->list_name(), b->list_name(), kit::text::CaseInsensitive) < 0;
}

}  // namespace

std::shared_ptr<QMBRListMineViewController> QMBRListMineViewController::initWithStyle() {
    return std::make_shared<QMBRListMineViewController>();
}

// Needs the object to be owned by a shared_ptr already, so it cannot be called from the
// constructor.
std::shared_ptr<QMBRListMineViewController> QMBRListMineViewController::self() {
    return std::static_pointer_cast<QMBRListMineViewController>(shared_from_this());
}

// One file per account and segment: account 7 and segment 2 give a name ending in 7-lists-2.plist.
// Renumbering the segments would make stored files turn up under the wrong one.
std::string QMBRListMineViewController::archivePathForSegment(const std::string& account, int32_t segment) {
    return QMBRCache::createArchiverCacheDirectory() + account + "-lists-" + std::to_string(segment) + ".plist";
}

// The two flags decide, not the control; with neither set it is My Lists.
QMBRListMineViewController::Segment QMBRListMineViewController::selectedSegment() const {
    if (m_mentions) return AddedTo;
    if (m_subs) return Subscribed;
    return MyLists;
}

// ---- Lifecycle ----

void QMBRListMineViewController::viewDidLoad() {
    QMBRListPagedViewController::viewDidLoad();
    m_resetTL = false;
    m_screenName = QMBRAccount::sharedInstance().screenName();
    buildLoadingView();
    setupTable(false);
    auto table = tableView();

    m_segments = kit::SegmentedControl::make({"My Lists", "Subscribed", "Added To"});
    m_segments->setSelectedSegmentIndex(0);
    std::weak_ptr<QMBRListMineViewController> weak = self();
    m_segments->addTarget(
        [weak](kit::Control&) {
            if (auto s = weak.lock()) s->togglePickers();
        },
        kit::ControlEventValueChanged);
    setTitle("Lists");
    m_saveButton = kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Add, [weak](kit::BarButtonItem&) {
        if (auto s = weak.lock()) s->actionButtonAction();
    });
    navigationItem().setRightBarButtonItem(m_saveButton);
    setToolbarItems({kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::FlexibleSpace),
                     kit::BarButtonItem::withCustomView(m_segments),
                     kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::FlexibleSpace)});

    // The archive comes first, so stored rows can be seen while the first page is on its way; the
    // page is then merged into them.
    loadArchive(MyLists);
    restartSegment();
}

void QMBRListMineViewController::viewWillAppear(bool animated) {
    QMBRListPagedViewController::viewWillAppear(animated);
    m_screenName = QMBRAccount::sharedInstance().screenName();
    applyAppearance();
    applyTheme();
    if (m_resetTL) performReset();
    if (auto nav = navigationController()) {
        // The toolbar belongs to the navigation controller and is shared with the screens pushed
        // on it, so it is shown here and hidden again in viewWillDisappear.
        nav->setToolbarHidden(false, animated);
        nav->tabBarItem().badgeValue.clear();
    }
    tabBarItem().badgeValue.clear();
    tableView()->reloadData();
}

// Off screen this just leaves the flag for viewWillAppear, which puts the request off until the
// tab is seen.
void QMBRListMineViewController::resetTimeline() {
    m_resetTL = true;
    // A tab on screen would otherwise keep showing the previous account's lists.
    if (isViewLoaded() && view()->window()) performReset();
}

void QMBRListMineViewController::performReset() {
    m_resetTL = false;
    m_screenName = QMBRAccount::sharedInstance().screenName();
    // Cleared before loadArchive, which leaves the rows alone when the new account has nothing
    // stored; the old account's lists would otherwise stay and be merged with the new ones.
    m_lists.clear();
    tableView()->reloadData();
    m_segments->setSelectedSegmentIndex(0);
    m_subs = m_mentions = false;
    loadArchive(MyLists);
    restartSegment();
}

void QMBRListMineViewController::reloadTable() {
    if (isViewLoaded()) tableView()->reloadData();
}

void QMBRListMineViewController::viewDidAppear(bool animated) {
    QMBRListPagedViewController::viewDidAppear(animated);
    setToolbarItems(toolbarItems(), animated);
}

void QMBRListMineViewController::viewWillDisappear(bool animated) {
    QMBRListPagedViewController::viewWillDisappear(animated);
    if (auto nav = navigationController()) nav->setToolbarHidden(true, animated);
}

void QMBRListMineViewController::applyTheme() {
    QMBRColors& colors = QMBRColors::instance();
    const std::optional<kit::Color> tint =
        colors.navBarTintColor() ? colors.navBarTintColor()
                                 : std::optional<kit::Color>(colors.navBarIsDark() ? kit::Color::gray(0) : kit::Color::gray(0.5));
    m_segments->setTintColor(tint);
    if (auto nav = navigationController(); nav && colors.themeIsDark()) {
        nav->toolbar()->setBackgroundColor(kit::Color::blackColor());
    }
}

// ---- Segments and pages ----

void QMBRListMineViewController::togglePickers() {
    m_lists.clear();
    tableView()->reloadData();
    const int64_t index = m_segments->selectedSegmentIndex();
    // The control's index is compared with the enum, so the order of the titles in viewDidLoad has
    // to match its values. Both flags are set before loadArchive and the new request, which go by
    // selectedSegment.
    m_subs = index == Subscribed;
    m_mentions = index == AddedTo;
    loadArchive(int32_t(selectedSegment()));
    restartSegment();
}

void QMBRListMineViewController::restartSegment() {
    // Turns replies still under way into stale ones. A request goes out in generation 4, the user
    // switches to Subscribed and back, and the generation is 6; the first reply is dropped
    // although the segment matches again.
    ++m_generation;
    m_currentCursor = kFirstCursor;
    m_paging = true;
    getListInfo();
}

// Called by the form once a list was created. The new list is not added by hand: the rows are
// emptied and the selected segment is asked for again from its first page.
void QMBRListMineViewController::listCreateViewControllerDidDisappear() {
    m_lists.clear();
    if (isViewLoaded()) tableView()->reloadData();
    restartSegment();
}

void QMBRListMineViewController::getListInfoWithCursor(const std::string& cursor) {
    // Copied now, as the handler has to compare the values at the time of asking with those at the
    // time of the reply.
    const int32_t segment = int32_t(selectedSegment());
    const uint64_t generation = m_generation;
    std::weak_ptr<QMBRListMineViewController> weak = self();
    auto client = QMBRListClientCallback::borrow([weak, segment, generation](QMBRTwitterListClient& c, bool ok) {
        auto s = weak.lock();
        // A reply to a segment the user has left, or to a first page since started again, is stale.
        if (!s || s->m_generation != generation || int32_t(s->selectedSegment()) != segment) return;
        if (ok) s->pageArrived(c, segment);
    });
    if (!client) return;
    switch (selectedSegment()) {
    case MyLists: client->getListsWithScreenName(m_screenName, cursor); break;
    case Subscribed: client->getListsSubscribedWithScreenName(m_screenName, cursor); break;
    case AddedTo: client->getListMentionsWithScreenName(m_screenName, cursor); break;
    }
}

// Merges by name and owner together, so lists of one name from two owners both stay. With art and
// News shown, a page with the same art and another owner's news gives art, News, news: the known
// one is skipped, and the stable sort keeps the row already shown ahead of its equal.
void QMBRListMineViewController::pageArrived(QMBRTwitterListClient& client, int32_t segment) {
    const auto old = m_lists;
    auto rows = old;
    for (const auto& list : client.lists()) {
        // The same list may come again with a later page or after the archive showed it.
        const bool known = std::any_of(old.begin(), old.end(), [&](const auto& o) {
            return o->list_name() == list->list_name() && o->screen_name() == list->screen_name();
        });
        if (!known) rows.push_back(list);
    }
    std::stable_sort(rows.begin(), rows.end(), byListName);
    m_lists = std::move(rows);
    // An empty next cursor leaves the current one in place instead of wiping it.
    if (!client.nextCursor().empty()) m_currentCursor = client.nextCursor();
    endPage();
    saveArchive(segment);
}

// ---- Archives ----

void QMBRListMineViewController::loadArchive(int32_t segment) {
    auto stored = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRList>(
        archivePathForSegment(QMBRCurrentAccount::rowIdText(), segment));
    // With nothing stored m_lists stays untouched, so callers that change segment or account clear
    // it first.
    if (stored.empty()) return;
    m_lists = std::move(stored);
    if (isViewLoaded()) tableView()->reloadData();
}

// Writes whatever m_lists holds under the given segment, so callers first check that this segment
// is still the one shown.
void QMBRListMineViewController::saveArchive(int32_t segment) const {
    (void)kit::KeyedArchiver::archiveRootObject(m_lists,
                                                archivePathForSegment(QMBRCurrentAccount::rowIdText(), segment));
}

// ---- Rows ----

void QMBRListMineViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // The cast turns a negative row into a huge number, so this one test catches both ends.
    if (size_t(path.row) >= m_lists.size()) return;
    const auto& list = m_lists[size_t(path.row)];
    auto screen = QMBRListTimelineViewController::initWithDetails(list->screen_name(), list->name(), list->slug(), list);
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

kit::TableViewCellEditingStyle QMBRListMineViewController::tableViewEditingStyleForRowAtIndexPath(kit::TableView&,
                                                                                                  const kit::IndexPath&) {
    return selectedSegment() == MyLists ? kit::TableViewCellEditingStyle::Delete : kit::TableViewCellEditingStyle::None;
}

void QMBRListMineViewController::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView& table,
                                                                             kit::TableViewCellEditingStyle style,
                                                                             const kit::IndexPath& path) {
    if (style != kit::TableViewCellEditingStyle::Delete || selectedSegment() != MyLists) return;
    if (size_t(path.row) >= m_lists.size()) return;
    const size_t index = size_t(path.row);
    // A copy of the pointer and not a reference: the erase below would invalidate a reference, and
    // the slug and owner are read after it.
    auto list = m_lists[index];
    const uint64_t generation = m_generation;
    std::weak_ptr<QMBRListMineViewController> weak = self();
    auto client = QMBRListClientCallback::borrow([weak, list, index, generation](QMBRTwitterListClient&, bool ok) {
        auto s = weak.lock();
        if (!s) return;
        if (ok) {
            // The rows on screen are the truth now; the cursor of the pages is left as it was, so
            // further pages still load after a delete.
            if (s->selectedSegment() == MyLists && s->m_generation == generation) s->saveArchive(MyLists);
        } else {
            s->deleteFailed(list, index, generation);
        }
    });
    // Stopping here, before the erase, keeps the table from showing a deletion that was not asked
    // for.
    if (!client) return;
    m_lists.erase(m_lists.begin() + std::ptrdiff_t(index));
    table.deleteRowsAtIndexPaths({path}, kit::TableViewRowAnimation::Right);
    client->deleteListWithNameAndType(list->slug(), list->screen_name());
}

// The list goes back when segment and generation still match and the same object is not in the
// rows already. The position is capped at the end, so index 4 with 2 rows left becomes 2. The
// message is shown even if the rows have changed since, because the deletion failed either way.
void QMBRListMineViewController::deleteFailed(const std::shared_ptr<QMBRList>& list, size_t index,
                                              uint64_t generation) {
    if (selectedSegment() == MyLists && m_generation == generation &&
        std::find(m_lists.begin(), m_lists.end(), list) == m_lists.end()) {
        m_lists.insert(m_lists.begin() + std::ptrdiff_t(std::min(index, m_lists.size())), list);
        if (isViewLoaded()) tableView()->reloadData();
    }
    if (auto toasts = QMBRToastSink::shared()) toasts->showError("Could not delete list", list->displayName());
}

// ---- Creating ----

void QMBRListMineViewController::actionButtonAction() {
    // A screen presents one other at a time, so one that is still up goes first, without
    // animation, to make room for the form.
    if (auto shown = presentedViewController()) shown->dismissViewControllerAnimated(false);
    auto form = QMBRListCreateViewController::init(self());
    auto nav = QMBRListCreateViewController::wrapInNavigationController(form);
    nav->setModalPresentationStyle(kit::ModalPresentationStyle::Popover);
    nav->setPreferredContentSize(kit::Size(320, 175));
    // Anchors the popover to the Add button, which viewDidLoad has to have made by now.
    nav->popoverPresentation().barButtonItem = m_saveButton;
    nav->popoverPresentation().permittedArrowDirections = kit::PopoverArrowAny;
    presentViewController(nav, true);
}
