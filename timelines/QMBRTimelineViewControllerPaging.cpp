// Refresh, load more, the footer and the loading spinners, the timeline's callbacks, gaps, and keeping
// the row being read in place while a page is inserted above it.
#include <algorithm>
#include <utility>
#include <cstdlib>

#include "cells/QMBRGapCell.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusMuffledCell.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRToastSink.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// The status id a read-position marker names, as rows carry it.
std::string markerId(int64_t id) { return std::to_string(id); }

bool tableIsEditing(kit::TableView& table) { return table.isEditing() || table.swipedRow().has_value(); }

}  // namespace

std::shared_ptr<QMBRStatus> QMBRTimelineViewController::statusOfCell(const std::shared_ptr<kit::TableViewCell>& cell) {
    if (auto c = std::dynamic_pointer_cast<QMBRStatusAltCell>(cell)) return c->status();
    if (auto c = std::dynamic_pointer_cast<QMBRGapCell>(cell)) return c->status();
    if (auto c = std::dynamic_pointer_cast<QMBRStatusMuffledCell>(cell)) return c->status();
    return nullptr;
}

namespace {

}  // namespace

// ---- Requests ----

void QMBRTimelineViewController::pulldownRefresh() {
    // A load already under way ends the refresh control when it ends; no second one is asked for.
    if (m_timeline && m_timeline->isClientActive()) return;
    if (m_timeline) m_timeline->getTimelineWithPage(0, false);
    // Nothing went out (no timeline, no client to ask with): nothing will end the control but this.
    if (!m_timeline || !m_timeline->isClientActive()) endRefreshing();
}

void QMBRTimelineViewController::reloadButton() {
    if (!m_timeline) return;
    if (m_timeline->isClientActive()) {
        m_timeline->clientCancel();
    } else {
        pulldownRefresh();
    }
}

void QMBRTimelineViewController::loadNextPage() {
    if (!m_timeline) return;
    const int32_t page = m_timeline->count() / kPageRows + 1;
    m_lastTopStatusId.reset();  // older rows go to the bottom: nothing above the reading row changes
    m_timeline->getNextTimelineWithPage(page, false);
    if (m_timeline->isClientActive()) m_olderPageFrom = oldestStatusId();
}

std::optional<std::string> QMBRTimelineViewController::oldestStatusId() const {
    if (!m_timeline || m_timeline->count() == 0) return std::nullopt;
    return m_timeline->statusAtIndex(m_timeline->count() - 1)->message()->statusId();
}

void QMBRTimelineViewController::moreTweet() {
    setMoreButtonNormal(false);
    loadNextPage();
}

// ---- Footer and spinners ----

void QMBRTimelineViewController::updateFooterView() {
    auto table = tableView();
    table->setTableFooterView(nullptr);
    if (!m_timeline || m_timeline->count() < kPageRows) return;
    table->setTableFooterView(QMBRConfiguration::instance().showMoreTweetMode() ? autopagerizeView() : moreTweetView());
}

namespace {

// Grey spokes on the light theme's grounds, white on the dark one's.
kit::ActivityIndicatorView::Style spinnerStyle() {
    return QMBRColors::instance().themeIsDark() ? kit::ActivityIndicatorView::Style::White
                                                : kit::ActivityIndicatorView::Style::Gray;
}

std::shared_ptr<kit::ActivityIndicatorView> makeFooterSpinner() {
    auto spinner = kit::ActivityIndicatorView::make(spinnerStyle());
    const double w = QMBRConfiguration::getScreenWidth();
    spinner->setFrame({(w - QMBRTimelineViewController::kFooterSpinnerSize) / 2, 15,
                       QMBRTimelineViewController::kFooterSpinnerSize, QMBRTimelineViewController::kFooterSpinnerSize});
    spinner->setHidesWhenStopped(true);
    return spinner;
}

}  // namespace

std::shared_ptr<kit::View> QMBRTimelineViewController::moreTweetView() {
    if (!m_footerSpinner) m_footerSpinner = makeFooterSpinner();
    if (!m_moreButton) {
        m_moreButton = kit::Button::make(kit::ButtonType::Custom, {0, 0, QMBRConfiguration::getScreenWidth(), kFooterHeight});
        std::weak_ptr<QMBRTimelineViewController> weak = self();
        m_moreButton->addTarget(
            [weak](kit::Control&) {
                if (auto s = weak.lock()) s->moreTweet();
            },
            kit::ControlEventTouchUpInside);
    }
    setMoreButtonNormal(true);
    m_moreButton->setAccessibilityLabel(kLoadMoreLabel);
    return m_moreButton;
}

void QMBRTimelineViewController::setMoreButtonNormal(bool normal) {
    if (!m_moreButton) return;
    m_moreButton->setBackgroundImage(kit::imageNamed(normal ? kMoreButtonNormalImage : kMoreButtonPushedImage),
                                     kit::ControlState::Normal);
    m_moreButton->setBackgroundImage(kit::imageNamed(kMoreButtonPushedImage), kit::ControlState::Highlighted);
}

std::shared_ptr<kit::View> QMBRTimelineViewController::autopagerizeView() {
    if (!m_footerSpinner) m_footerSpinner = makeFooterSpinner();
    auto view = kit::View::make({0, 0, QMBRConfiguration::getScreenWidth(), kFooterHeight});
    view->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
    view->addSubview(m_footerSpinner);
    return view;
}

void QMBRTimelineViewController::footerActivityIndicator(bool on) {
    if (!m_footerSpinner) return;
    if (on) {
        if (auto footer = tableView()->tableFooterView()) footer->addSubview(m_footerSpinner);
        m_footerSpinner->startAnimating();
    } else {
        m_footerSpinner->stopAnimating();
        m_footerSpinner->removeFromSuperview();
    }
}

void QMBRTimelineViewController::insertNowloadingViewIfNeeds() {
    if (!m_timeline || m_timeline->count() > 0 || m_nowloading || !isViewLoaded()) return;
    const double w = QMBRConfiguration::getScreenWidth(), h = QMBRConfiguration::getScreenHeight();
    m_nowloading = kit::ActivityIndicatorView::make(spinnerStyle());
    m_nowloading->setFrame({(w - kLoadingSpinnerSize) / 2, (h - 44 - 44 - 20 - kLoadingSpinnerSize) / 2,
                            kLoadingSpinnerSize, kLoadingSpinnerSize});
    m_nowloading->startAnimating();
    tableView()->addSubview(m_nowloading);
}

void QMBRTimelineViewController::removeNowloadingView() {
    endRefreshing();
    if (!m_nowloading) return;
    m_nowloading->stopAnimating();
    m_nowloading->removeFromSuperview();
    m_nowloading.reset();
}

// ---- Timeline callbacks ----

void QMBRTimelineViewController::timelineClientBegin(QMBRTimeline& timeline, const Client&) {
    setReloadButtonNormal(false);
    footerActivityIndicator(true);
    insertNowloadingViewIfNeeds();
    if (timeline.updatedSyncPosition()) timeline.setUpdatedSyncPosition(false);
}

void QMBRTimelineViewController::timelineClientEnd(QMBRTimeline&, const Client&) {
    setReloadButtonNormal(true);
    footerActivityIndicator(false);
    removeNowloadingView();
}

void QMBRTimelineViewController::timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client&,
                                                                         const Rows& inserted) {
    // The archive is read while the timeline is still being made: adopt it then.
    if (!m_timeline) m_timeline = timeline.shared_from_this();
    if (&timeline != m_timeline.get()) return;
    timeline.setIsUpdating(true);
    removeNowloadingView();
    if (!isViewLoaded()) {
        // The first appearance loads the table; the newest row is the anchor of the next page.
        m_lastTopStatusId = timeline.latestStatusId();
        timeline.setIsUpdating(false);
        return;
    }
    // Off screen (another section shown, or a screen pushed over this one) the list catches up when it
    // shows again: taking in, measuring and holding the reading row at every delivery of the stream
    // for a list nobody sees cost as much as the list on screen. Merges that move the list or load
    // more (a filled gap, a saved position, the sync marker, automatic gap loading) run as before.
    auto& configuration = QMBRConfiguration::instance();
    if (!inserted.empty() && !view()->window() && !timeline.fromGap() && !m_shouldRestorePosition &&
        !(configuration.scrollToMarker() && defaults().integerForKey("syncType") > 0) &&
        defaults().integerForKey("gapAutoLoad") != 1) {
        m_listBehind = true;
        timeline.setIsUpdating(false);
        updateBadge();
        m_lastTopStatusId = timeline.latestStatusId();
        endRefreshing();
        return;
    }
    auto table = tableView();
    // What the merge changes in the list (rows, the footer, the spinner) is painted only where the
    // screen shows a difference.
    kit::View::StillOnScreen still(*table);

    const bool atTop = std::exchange(m_nextNewRowsAtTop, false);
    if (inserted.empty()) {
        if (m_wantReload) {
            reloadCells();
            m_wantReload = false;
        } else {
            hideReloadButton();
        }
    } else if (atTop) {
        showNewRowsAtTop();
        m_wantReload = false;
    } else {
        if (m_lastTopStatusId) {
            reloadKeepingReadingRow();
        } else {
            reloadCells();
        }
        m_wantReload = false;
    }
    timeline.setIsUpdating(false);
    updateFooterView();
    updateBadge();

    if (timeline.fromGap()) {
        timeline.setFromGap(false);
        if (defaults().integerForKey("gapOrder") == 0) {
            const int32_t g = timeline.indexFromStatusId(m_gapSinceId);
            const bool markerJustApplied = defaults().integerForKey("syncType") >= 1 && timeline.remoteSyncId() >= 1 &&
                                           timeline.updatedSyncPosition();
            if (g >= 0 && g < table->numberOfRowsInSection(0) && !markerJustApplied) {
                table->scrollToRowAtIndexPath({0, g}, kit::TableViewScrollPosition::Middle, false);
            }
        }
    }
    m_lastTopStatusId = timeline.latestStatusId();

    auto& config = QMBRConfiguration::instance();
    const int64_t syncType = defaults().integerForKey("syncType");
    if (!config.scrollToMarker() && syncType != 1 && syncType != 2 && m_shouldRestorePosition) {
        // The merge above already put its rows on screen: a reload would only deal their cells out again.
        if (table->visibleCells().empty()) reloadCells();
        if (!table->visibleCells().empty()) {
            m_shouldRestorePosition = false;
            checkSavedPosition();
        }
    }
    if (config.scrollToMarker() && syncType > 0) checkSyncStatus();
    timeline.setIsUpdating(false);

    if (defaults().integerForKey("gapAutoLoad") == 1) {
        const bool markerHeld = timeline.indexFromStatusId(markerId(timeline.remoteSyncId())) >= 0 &&
                                (timeline.remoteSyncId() >= 1 || timeline.updatedSyncPosition());
        if (!markerHeld) autoFillGap();
    }
    if (config.inlineImages() >= 3) updateOffsets();
    endRefreshing();
}

// Inserting rows above the row at the top of the screen must not move that row: its distance from the
// top edge is taken before the change and given back after it, from the table's own row geometry, so
// gap and muffled rows and any row height count. When that row went away in the merge, the nearest
// older row on screen that is still there holds the place.
//
// A merge normally only adds rows (and drops a filled gap marker or rows trimmed at the bottom): those
// go to the table as row changes, so the rows on screen keep their cells, and the new rows' heights are
// estimated until they are measured on later turns of the loop. Anything else is a full reload.
void QMBRTimelineViewController::reloadKeepingReadingRow() {
    // The rows on screen stay where they are: only what really changes there is painted again.
    kit::View::StillOnScreen still(*tableView());
    const auto anchors = screenAnchors();
    if (!insertKeepingReadingRow(anchors)) reloadCells();
    restoreAnchors(anchors);
    measureVisibleEstimates();
    if (!m_unmeasured.empty()) {
        std::weak_ptr<QMBRTimelineViewController> weak = self();
        m_measureCall = kit::RunLoop::main().after(0, [weak] {
            if (auto s = weak.lock()) s->measurePendingHeights(kMeasureBatch);
        });
    }
}

std::vector<QMBRTimelineViewController::ScreenAnchor> QMBRTimelineViewController::screenAnchors() {
    auto table = tableView();
    const double y = table->contentOffset().y;
    const double top = std::max(y + table->contentInset().top, 0.0);
    std::vector<ScreenAnchor> anchors;
    for (const auto& path : table->indexPathsForVisibleRows()) {
        const kit::Rect r = table->rectForRowAtIndexPath(path);
        if (r.maxY() <= top) continue;
        if (auto row = statusOfCell(table->cellForRowAtIndexPath(path))) anchors.push_back({row, r.minY() - y});
    }
    return anchors;
}

void QMBRTimelineViewController::restoreAnchors(const std::vector<ScreenAnchor>& anchors) {
    auto table = tableView();
    for (const auto& a : anchors) {
        const int32_t k = m_timeline->indexFromStatusId(a.row->message()->statusId());
        if (k < 0) continue;
        double y = table->rectForRowAtIndexPath({0, k}).minY() - a.screenY;
        // Rows below that came out shorter than estimated can leave too little list under the row to
        // hold it there: the end of the list then stops it, as it stops a scroll.
        if (!table->isDragging()) y = std::min(y, table->maximumContentOffset().y);
        if (y != table->contentOffset().y) table->setContentOffset({table->contentOffset().x, y});
        return;
    }
}

namespace {

// The two changes the stream makes many times a minute, found by walking the rows once: rows come in
// at the top (and the cap trims as many at the bottom), or one row goes. Anything else: false.
bool simpleChange(const std::vector<const QMBRStatus*>& before, const std::vector<std::shared_ptr<QMBRStatus>>& rows,
                  std::vector<kit::IndexPath>& deletes, std::vector<kit::IndexPath>& inserts) {
    if (before.empty()) return false;
    if (rows.size() + 1 == before.size()) {
        size_t i = 0;
        while (i < rows.size() && rows[i].get() == before[i]) ++i;
        size_t j = i;
        while (j < rows.size() && rows[j].get() == before[j + 1]) ++j;
        if (j == rows.size()) {
            deletes.push_back({0, int64_t(i)});
            return true;
        }
    }
    size_t top = 0;
    while (top < rows.size() && top < 200 && rows[top].get() != before.front()) ++top;
    if (top == rows.size() || rows[top].get() != before.front()) return false;
    const size_t kept = std::min(before.size(), rows.size() - top);
    if (top + kept != rows.size()) return false;
    for (size_t j = 0; j < kept; ++j)
        if (rows[top + j].get() != before[j]) return false;
    for (size_t j = 0; j < top; ++j) inserts.push_back({0, int64_t(j)});
    for (size_t j = kept; j < before.size(); ++j) deletes.push_back({0, int64_t(j)});
    return true;
}

}  // namespace

bool QMBRTimelineViewController::insertKeepingReadingRow(const std::vector<ScreenAnchor>& anchors) {
    auto table = tableView();
    const auto& rows = m_timeline->timeline();
    if (m_shownRows.empty() || int64_t(m_shownRows.size()) != table->numberOfRowsInSection(0)) return false;
    std::vector<kit::IndexPath> deletes, inserts;
    if (simpleChange(m_shownRows, rows, deletes, inserts)) {
        for (const auto& p : inserts) markHeightPending(rows[size_t(p.row)]);
    } else {
        // Sorted copies to look rows up in: hashed sets of thousands of rows spent most of their
        // time allocating their nodes.
        struct Lookup {
            std::vector<const QMBRStatus*> sorted;
            bool contains(const QMBRStatus* r) const { return std::binary_search(sorted.begin(), sorted.end(), r); }
        } now, before{m_shownRows};
        std::sort(before.sorted.begin(), before.sorted.end());
        now.sorted.reserve(rows.size());
        for (const auto& r : rows) now.sorted.push_back(r.get());
        std::sort(now.sorted.begin(), now.sorted.end());
        for (size_t i = 0; i < m_shownRows.size(); ++i) {
            if (!now.contains(m_shownRows[i])) deletes.push_back({0, int64_t(i)});
        }
        for (size_t j = 0; j < rows.size(); ++j) {
            if (before.contains(rows[j].get())) continue;
            inserts.push_back({0, int64_t(j)});
            markHeightPending(rows[j]);
        }
        // The rows kept must keep their order for their cells to move with them.
        size_t next = 0;
        for (const auto* r : m_shownRows) {
            if (!now.contains(r)) continue;
            while (next < rows.size() && !before.contains(rows[next].get())) ++next;
            if (next >= rows.size() || rows[next].get() != r) return false;
            ++next;
        }
    }
    // Where the reading row will be: its old top, plus the rows inserted above it, less those deleted
    // above it. The visible area moves there before the table takes the change in, so the table lays
    // out once, at the rows already on screen, and their cells stay as they are.
    double delta = 0;
    for (const auto& a : anchors) {
        int64_t kNew = 0;
        while (kNew < int64_t(rows.size()) && rows[size_t(kNew)].get() != a.row.get()) ++kNew;
        if (kNew == int64_t(rows.size())) continue;  // gone in this change
        const auto oldIt = std::find(m_shownRows.begin(), m_shownRows.end(), a.row.get());
        const auto kOld = int64_t(oldIt - m_shownRows.begin());
        for (const auto& p : deletes) {
            if (p.row < kOld) delta -= table->rectForRowAtIndexPath(p).height();
        }
        for (const auto& p : inserts) {
            if (p.row < kNew) delta += tableViewHeightForRowAtIndexPath(*table, p).value_or(table->rowHeight());
        }
        break;
    }
    table->beginUpdates();
    if (!deletes.empty()) table->deleteRowsAtIndexPaths(deletes, kit::TableViewRowAnimation::None);
    if (!inserts.empty()) table->insertRowsAtIndexPaths(inserts, kit::TableViewRowAnimation::None);
    if (delta != 0) {
        kit::Rect b = table->bounds();
        b.origin.y += delta;
        table->setBounds(b);
    }
    table->endUpdates();
    renumberVisibleCells();
    // The offset moved by code: the table's delegate hears of it as of any other move.
    if (delta != 0) scrollViewDidScroll(*table);
    return true;
}

void QMBRTimelineViewController::renumberVisibleCells() {
    auto table = tableView();
    for (const auto& path : table->indexPathsForVisibleRows()) {
        auto cell = table->cellForRowAtIndexPath(path);
        const auto index = int32_t(path.row);
        if (auto c = std::dynamic_pointer_cast<QMBRStatusAltCell>(cell)) {
            c->setIndex(index);
        } else if (auto g = std::dynamic_pointer_cast<QMBRGapCell>(cell)) {
            g->index = index;
        } else if (auto m = std::dynamic_pointer_cast<QMBRStatusMuffledCell>(cell)) {
            m->index = index;
        }
    }
}

// Rows measured after the table placed them with an estimate: the rows above the reading row move it by
// the difference, so the visible area moves with it before the table takes the new heights in, and the
// rows on screen keep their places and their cells.
void QMBRTimelineViewController::applyMeasuredHeights(const std::vector<std::pair<int32_t, double>>& estimated) {
    auto table = tableView();
    kit::View::StillOnScreen still(*table);
    const auto anchors = screenAnchors();
    double delta = 0;
    if (!anchors.empty()) {
        const int32_t k = m_timeline->indexFromStatusId(anchors.front().row->message()->statusId());
        for (const auto& [index, before] : estimated) {
            if (index < k) delta += tableViewHeightForRowAtIndexPath(*table, {0, index}).value_or(before) - before;
        }
    }
    std::vector<kit::IndexPath> measured;
    measured.reserve(estimated.size());
    for (const auto& [index, before] : estimated) measured.push_back({0, index});
    table->beginUpdates();
    table->reloadRowHeightsAtIndexPaths(measured);
    if (delta != 0) {
        kit::Rect b = table->bounds();
        b.origin.y += delta;
        table->setBounds(b);
    }
    table->endUpdates();
    if (delta != 0) scrollViewDidScroll(*table);
    restoreAnchors(anchors);
}

// Rows that come into view with an estimated height are measured at once, holding the reading row.
void QMBRTimelineViewController::measureVisibleEstimates() {
    // Holding the reading row scrolls the table, which asks for this again.
    if (m_measuringVisible) return;
    m_measuringVisible = true;
    kit::View::StillOnScreen still(*tableView());
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_measuringVisible};
    auto table = tableView();
    for (int round = 0; round < 4 && !m_unmeasured.empty(); ++round) {
        std::vector<std::pair<int32_t, double>> estimated;
        for (const auto& path : table->indexPathsForVisibleRows()) {
            auto row = m_timeline->statusAtIndex(int32_t(path.row));
            if (!row || !isHeightPending(row.get())) continue;
            estimated.emplace_back(int32_t(path.row), table->rectForRowAtIndexPath(path).height());
            m_unmeasured.erase(row.get());
            cellHeightForIndex(int32_t(path.row));
        }
        if (estimated.empty()) return;
        applyMeasuredHeights(estimated);
    }
}

void QMBRTimelineViewController::deferHeightsBelowFirstRows() {
    if (!m_timeline) return;
    const auto& rows = m_timeline->timeline();
    // The rows that fill a window's height from the top, and one more for the first move, are measured
    // now; at most kRowsMeasuredAtOnce, and all of those when the window's height is not known yet.
    size_t first = std::min(rows.size(), size_t(kRowsMeasuredAtOnce));
    if (const double screen = QMBRConfiguration::getScreenHeight(); screen > 0) {
        auto table = tableView();
        double filled = 0;
        size_t i = 0;
        while (i < first && filled < screen) filled += tableViewHeightForRowAtIndexPath(*table, {0, int64_t(i++)}).value_or(0);
        first = std::min(first, i + 1);
    }
    for (size_t i = first; i < rows.size(); ++i) {
        if (!m_rowHeightCache.contains(rows[i].get())) markHeightPending(rows[i]);
    }
    if (m_unmeasured.empty()) return;
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    m_measureCall = kit::RunLoop::main().after(kDeferredMeasureDelay, [weak] {
        if (auto s = weak.lock()) s->measurePendingHeights(kMeasureBatch, kDeferredMeasureGap);
    });
}

void QMBRTimelineViewController::measurePendingHeights(size_t budget, double gap) {
    if (!m_timeline || !isViewLoaded()) {
        m_unmeasured.clear();
        return;
    }
    auto table = tableView();
    std::vector<std::pair<int32_t, double>> estimated;
    const int32_t n = m_timeline->count();
    for (int32_t i = 0; i < n && estimated.size() < budget && !m_unmeasured.empty(); ++i) {
        const QMBRStatus* row = m_timeline->statusAtIndex(i).get();
        if (!isHeightPending(row)) continue;
        estimated.emplace_back(i, table->rectForRowAtIndexPath({0, i}).height());
        m_unmeasured.erase(row);
        cellHeightForIndex(i);
    }
    if (estimated.empty()) {
        m_unmeasured.clear();  // the rows left are gone from the timeline
        return;
    }
    applyMeasuredHeights(estimated);
    measureVisibleEstimates();
    if (!m_unmeasured.empty()) {
        std::weak_ptr<QMBRTimelineViewController> weak = self();
        m_measureCall = kit::RunLoop::main().after(gap, [weak, gap] {
            if (auto s = weak.lock()) s->measurePendingHeights(kMeasureBatch, gap);
        });
    }
}

void QMBRTimelineViewController::showNextNewRowsAtTop() {
    // A list not made yet opens at its top anyway.
    if (!isViewLoaded()) return;
    auto table = tableView();
    m_nextNewRowsAtTop = table->contentOffset().y <= -table->contentInset().top + kAtTopTolerance;
}

void QMBRTimelineViewController::showNewRowsAtTop() {
    reloadCells();
    auto table = tableView();
    table->setContentOffset({0, -table->contentInset().top}, false);
}

void QMBRTimelineViewController::timelineClientFailed(QMBRTimeline&, const Client&) {
    m_nextNewRowsAtTop = false;
    endRefreshing();
    removeNowloadingView();
    hideReloadButton();
    if (m_wantReload) {
        reloadTable();
        m_wantReload = false;
    }
}

void QMBRTimelineViewController::timelineClientFailedWithError(QMBRTimeline&, const Client&, const std::string& error) {
    m_nextNewRowsAtTop = false;
    removeNowloadingView();
    hideReloadButton();
    showErrorBar(error);
    if (m_wantReload) {
        reloadTable();
        m_wantReload = false;
    }
}

void QMBRTimelineViewController::showErrorBar(const std::string& text) {
    if (auto sink = QMBRToastSink::shared()) sink->showError("Error", text);
}

void QMBRTimelineViewController::timelineClientRequiresRefresh(QMBRTimeline&, const Client&) {
    invalidateHeightCache();  // quoted tweets were attached to rows
    reloadWithUpdating();
    m_wantReload = false;
}

std::optional<std::string> QMBRTimelineViewController::timelineReadingStatusId(QMBRTimeline&) {
    if (!isViewLoaded()) return std::nullopt;
    // Read from the cells, not from row numbers: in the middle of a merge the table still shows the
    // rows from before it.
    // The lowest row on screen, so that a trim takes none of the rows in view: with the top one only,
    // a reader held in place while rows stream in above lost the rest of the screen at every delivery.
    auto table = tableView();
    const auto paths = table->indexPathsForVisibleRows();
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        auto row = statusOfCell(table->cellForRowAtIndexPath(*it));
        if (row && !isGapMessage(*row->message())) return row->message()->statusId();
    }
    return std::nullopt;
}

// ---- Gaps ----

void QMBRTimelineViewController::addTimelineGap(const std::shared_ptr<QMBRMessage>& message) {
    if (!m_timeline || !message) return;
    const int32_t k = m_timeline->indexFromStatusId(message->statusId());
    if (k < 0 || k + 1 >= m_timeline->count()) return;
    const auto& newer = *m_timeline->statusAtIndex(k)->message();
    const auto& older = *m_timeline->statusAtIndex(k + 1)->message();
    auto gap = QMBRMessage::init();
    gap->setText(QMBRTimeline::kGapText);
    const uint64_t newerId = std::strtoull(newer.statusId().c_str(), nullptr, 10);
    gap->setStatusId(std::to_string(newerId - 1));
    gap->setScreenName(QMBRTimeline::kGapName);
    gap->setName(QMBRTimeline::kGapName);
    gap->setTimestamp(newer.timestamp());
    gap->setLocation(older.statusId());
    gap->setSource(gap->statusId());
    gap->setReplyType(0);
    if (m_timeline->insertStatusToSortedTimeline(QMBRStatus::initWithMessage(gap)) != 0) {
        gap->setStatus(1);
        reloadWithUpdating();
    }
}

void QMBRTimelineViewController::startGapFill(int32_t row) {
    auto status = m_timeline ? m_timeline->statusAtIndex(row) : nullptr;
    if (!status) return;
    auto table = tableView();
    table->deselectRowAtIndexPath({0, row}, true);
    if (auto cell = std::dynamic_pointer_cast<QMBRGapCell>(table->cellForRowAtIndexPath({0, row}))) {
        cell->activityView()->startAnimating();
        cell->reloadIcon()->setHidden(true);
    }
    const auto& m = *status->message();
    timelineRequestForPageSince_idMax_id(*m_timeline, 1, m.location(), m.source());
    m_timeline->setGapRow(row);
    m_gapSinceId = m.location();
}

// With automatic gap filling, each page that arrives taps the newest gap marker left, until none is.
void QMBRTimelineViewController::autoFillGap() {
    std::lock_guard lock(m_screenLock);
    const int32_t n = m_timeline->count();
    for (int32_t i = 0; i < n; ++i) {
        auto row = m_timeline->statusAtIndex(i);
        if (row && row->message()->text() == QMBRTimeline::kGapText) {
            tableViewDidSelectRowAtIndexPath(*tableView(), {0, i});
            return;
        }
    }
}

// ---- Deferred and partial reloads ----

void QMBRTimelineViewController::reloadTable() {
    auto table = tableView();
    if (tableIsEditing(*table)) {
        std::weak_ptr<QMBRTimelineViewController> weak = self();
        m_deferredReload = kit::RunLoop::main().after(kDeferredReload, [weak] {
            if (auto s = weak.lock()) s->reloadTable();
        });
        return;
    }
    m_deferredReload = kit::Token();
    reloadCells();
}

void QMBRTimelineViewController::tlUpdate(const std::shared_ptr<QMBRStatus>& status) {
    if (!m_timeline || !status) return;
    if (m_timeline->isClientActive() || m_timeline->isUpdating()) {
        std::weak_ptr<QMBRTimelineViewController> weak = self();
        m_tlRetries.push_back(kit::RunLoop::main().after(kDeferredReload, [weak, status] {
            if (auto s = weak.lock()) s->tlUpdate(status);
        }));
        return;
    }
    const int32_t k = m_timeline->indexFromStatusId(status->message()->statusId());
    if (k < 0) return;
    invalidateHeightForRow(m_timeline->statusAtIndex(k).get());
    m_timeline->setIsUpdating(true);
    auto table = tableView();
    if (auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(table->cellForRowAtIndexPath({0, k}))) {
        cell->updateCell(status, false);
    }
    table->reloadRowsAtIndexPaths({{0, k}}, kit::TableViewRowAnimation::None);
    m_timeline->setIsUpdating(false);
}
