/*
 * Lists the tweets of one author out of the rows the home timeline holds when the view loads.
 * viewDidLoad copies the home list into a timeline of this screen's own and filters that by name
 * into m_convo. The table methods count, measure and open rows from m_convo, while the timeline
 * supplies colours, striping and the sync marker. Later changes to the home list do not reach
 * m_convo until the view loads again.
 */
#include "timelines/QMBRStackedTimelineEntryViewController.h"

#include "cells/QMBRGapCell.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/foundation/Text.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/TableView.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "timelines/QMBRStackedTimelineViewController.h"

std::shared_ptr<QMBRStackedTimelineEntryViewController>
QMBRStackedTimelineEntryViewController::initWithScreenNameAndTimeline(const std::string& screenName,
                                                                      std::shared_ptr<QMBRTimelineViewController> home) {
    auto screen = std::make_shared<QMBRStackedTimelineEntryViewController>();
    // The early return leaves the name empty and the home screen unset, so viewDidLoad finds no
    // source and the list stays empty.
    if (screenName.empty()) return screen;
    screen->m_passedUser = screenName;
    // Held as a shared pointer: the home screen lives at least as long as this entry.
    screen->m_friends = std::move(home);
    screen->setHidesBottomBarWhenPushed(true);
    screen->setShouldRestorePosition(false);
    return screen;
}

void QMBRStackedTimelineEntryViewController::viewDidLoad() {
    QMBRTimelineViewController::viewDidLoad();
    // A snapshot of one author's rows: there is nothing to pull in.
    tableView()->setRefreshControl(nullptr);
    auto t = makeTimeline("");
    t->setReadTracker(true);
    t->setAutoRefresh(false);
    t->setGetLatest20TweetOnHumanOperation(false);
    setBadge_enable(true);
    setDisableColorize(false);
    // Cleared first, so that a second load of the view does not list the rows twice.
    m_convo.clear();
    if (auto source = m_friends ? m_friends->timeline() : nullptr) {
        // The timeline takes in the whole home list, not just this author's rows; the loop below
        // does the picking.
        t->appendStatuses(source->timeline());
        // Both sides are lower-cased, so a stack opened as "Ana" also collects rows signed "ANA".
        const std::string wanted = kit::text::lowercase(m_passedUser);
        for (const auto& row : t->timeline()) {
            if (kit::text::lowercase(row->message()->screenName()) == wanted) m_convo.push_back(row);
        }
    }
    setTitle("@" + m_passedUser + " Stacked Timeline");
}

void QMBRStackedTimelineEntryViewController::viewWillAppear(bool animated) {
    QMBRTimelineViewController::viewWillAppear(animated);
    // Set again after the base class has run, so that this title is the one that stands.
    setTitle("@" + m_passedUser + " Stacked Timeline");
}

void QMBRStackedTimelineEntryViewController::setupNavigationBar() { QMBRTimelineViewController::setupNavigationBar(); }

// A snapshot has no further pages, so the list gets no footer.
void QMBRStackedTimelineEntryViewController::updateFooterView() { tableView()->setTableFooterView(nullptr); }

int64_t QMBRStackedTimelineEntryViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    return int64_t(m_convo.size());
}

std::optional<double> QMBRStackedTimelineEntryViewController::tableViewHeightForRowAtIndexPath(kit::TableView&,
                                                                                              const kit::IndexPath& p) {
    // The cast turns a negative row into a very large number, so the one comparison below rejects
    // both ends of the range.
    const size_t i = size_t(p.row);
    if (i >= m_convo.size()) return 0.0;
    return heightForMessage(*m_convo[i]->message(), false);
}

std::shared_ptr<kit::TableViewCell> QMBRStackedTimelineEntryViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& p) {
    const size_t i = size_t(p.row);
    if (i >= m_convo.size()) return table.dequeueReusableCellWithIdentifierForIndexPath("Cell", p);
    const auto& row = m_convo[i];
    const auto& m = *row->message();
    auto t = timeline();
    // Without a timeline the row number decides the stripe: rows 0, 2 and 4 are even.
    const bool even = t ? t->isEven(int32_t(i)) : (i % 2 == 0);
    auto me = self();
    if (isGapMessage(m)) {
        auto cell = std::dynamic_pointer_cast<QMBRGapCell>(table.dequeueReusableCellWithIdentifier(kGapReuseRequested));
        // The cast gives null for an empty queue or a cell of another class, and resetCells() asks
        // for new cells even when one could be reused.
        if (!cell || resetCells()) cell = QMBRGapCell::initWithStyle(kit::TableViewCellStyle::Default, kGapReuseIdentifier);
        cell->root = std::static_pointer_cast<QMBRRowFocusListener>(me);
        cell->index = int32_t(i);
        // A tap starts this indicator and nothing on this screen ends it, so a reused cell may
        // still be spinning.
        cell->activityView()->stopAnimating();
        cell->updateFull(row, even);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(
        table.dequeueReusableCellWithIdentifier(QMBRStatusAltCell::kReuseIdentifier));
    if (!cell || resetCells()) cell = QMBRStatusAltCell::initWithIsEven(even);
    cell->setRoot(std::static_pointer_cast<QMBRStatusAltCellRoot>(me));
    cell->setIndex(int32_t(i));
    if (disableColorize()) cell->setDisableColorize();
    // A reused row may carry the previous author's colour: a user without one clears it.
    cell->updateColorGroup(t ? t->colorForUser(m.screenName()) : std::nullopt);
    if (t) {
        // Sync ids count from 1. With an id of 500 the row whose status id is "500" is marked;
        // with 0 no row is. Passing false as well takes the marker off a reused cell.
        cell->setMarker(t->remoteSyncId() >= 1 && m.statusId() == std::to_string(t->remoteSyncId()));
    }
    // Comes last, once the index, colour and marker are in place for the update to use.
    cell->updateCell(row, even);
    return cell;
}

void QMBRStackedTimelineEntryViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                             const kit::IndexPath& p) {
    const size_t i = size_t(p.row);
    if (i >= m_convo.size()) return;
    const auto& m = m_convo[i]->message();
    if (isGapMessage(*m)) {
        // The entry screen has no gap request: the row only shows that it was tapped.
        table.deselectRowAtIndexPath(p, true);
        // The row may have no gap cell at this moment; then there is no indicator to start.
        if (auto cell = std::dynamic_pointer_cast<QMBRGapCell>(table.cellForRowAtIndexPath(p))) {
            cell->activityView()->startAnimating();
        }
        return;
    }
    // A retweet opens the tweet it repeats, but only when it has both the id and the message
    // object of that tweet; otherwise the row's own message opens.
    goToStatus(!m->rtStatusId().empty() && m->rt() ? m->rt() : m);
}
