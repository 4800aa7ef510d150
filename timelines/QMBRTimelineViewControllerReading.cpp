// What happens while the table scrolls: rows become read once they stayed in full view long enough, the
// user stream is held back during a drag, a long pull refreshes (and may mark all read), the bottom
// pages automatically; the section badge; the saved reading position and the remote read marker.
#include <algorithm>

#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRVideoPlayerViewController.h"
#include "cells/QMBRStatusMuffledCell.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/media/SystemSound.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRPosition.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRFilterMatcher.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

}  // namespace

// ---- Read tracking ----

bool QMBRTimelineViewController::instantReadTrackSupported() { return defaults().integerForKey("trackerType") != 1; }

bool QMBRTimelineViewController::doReadTrack() {
    if (!m_enableRead || !m_timeline) return false;
    auto table = tableView();
    const double y = table->contentOffset().y;
    const double H = table->frame().height();
    bool changed = false;
    for (const auto& path : table->indexPathsForVisibleRows()) {
        auto cell = table->cellForRowAtIndexPath(path);
        std::shared_ptr<QMBRStatus> row;
        if (auto c = std::dynamic_pointer_cast<QMBRStatusAltCell>(cell)) {
            row = c->status();
        } else if (auto m = std::dynamic_pointer_cast<QMBRStatusMuffledCell>(cell)) {
            row = m->status();
        }
        if (!row) continue;
        const kit::Rect r = table->rectForRowAtIndexPath(path);
        if (r.minY() < y - 3 || r.maxY() > y + H + 3) continue;
        if (row->updateReadTrackCounter(m_readTrackContinueCounter) > kReadTrackRun && row->markAsRead()) changed = true;
    }
    if (changed) {
        updateBadge();
        m_timeline->setUpdated(true);
    }
    ++m_readTrackContinueCounter;
    return changed;
}

void QMBRTimelineViewController::startReadTrackTimer() {
    stopReadTrackTimer();
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    m_readTrackTimer = kit::Timer::scheduled(kReadTrackTick, true, [weak] {
        if (auto s = weak.lock()) s->doReadTrack();
    });
}

void QMBRTimelineViewController::stopReadTrackTimer() { m_readTrackTimer.invalidate(); }

bool QMBRTimelineViewController::readTrackTimerActivated() const { return m_readTrackTimer.isValid(); }

// ---- Badge and marking all read ----

void QMBRTimelineViewController::updateBadge() {
    if (!m_badgeEnable || !m_timeline) return;
    const int32_t n = m_timeline->badgeCount();
    m_shownBadge = std::max(n, 0);
    const std::string value = n >= 1 ? std::to_string(n) : std::string();
    tabBarItem().badgeValue = value;
    if (auto nav = navigationController()) nav->tabBarItem().badgeValue = value;
    sectionBadgeChanged(m_shownBadge);
}

void QMBRTimelineViewController::didMoveToParentViewController(kit::ViewController* parent) {
    kit::TableViewController::didMoveToParentViewController(parent);
    if (parent) showBadgeInSectionEntries();
}

void QMBRTimelineViewController::clearButton() {
    if (!m_timeline) return;
    m_timeline->markAllAsRead();
    reloadTable();
    updateBadge();
}

// ---- The mark and scroll sheet ----

void QMBRTimelineViewController::askMarkAsRead(const std::shared_ptr<kit::View>& view) {
    if (!m_timeline) return;
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    auto scrollTo = [weak](std::function<int32_t(QMBRTimelineViewController&)> row) {
        return [weak, row](const kit::AlertAction&) {
            auto s = weak.lock();
            if (!s) return;
            const int32_t k = row(*s);
            if (k >= 0 && k < s->tableView()->numberOfRowsInSection(0)) {
                s->tableView()->scrollToRowAtIndexPath({0, k}, kit::TableViewScrollPosition::Top, true);
            }
        };
    };
    auto sheet = kit::AlertController::make("", "", kit::AlertControllerStyle::ActionSheet);
    sheet->addAction({"Mark as Read", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                          if (auto s = weak.lock()) s->clearButton();
                      }});
    if (!isDMCombinedScreen()) {
        sheet->addAction({"Scroll to Top", kit::AlertActionStyle::Default, scrollTo([](auto&) { return 0; })});
        if (m_badgeEnable && m_timeline->badgeCount() > 0) {
            sheet->addAction({"First Unread", kit::AlertActionStyle::Default,
                              scrollTo([](QMBRTimelineViewController& s) { return s.timeline()->firstUnread(); })});
        }
        const int64_t marker = m_timeline->remoteSyncId();
        if (defaults().integerForKey("syncType") > 0 && marker > 0 &&
            m_timeline->indexFromStatusId(std::to_string(marker)) >= 0) {
            sheet->addAction({"Scroll to Marker", kit::AlertActionStyle::Default,
                              scrollTo([](QMBRTimelineViewController& s) { return s.removeSyncStatus(); })});
        }
    }
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    auto anchor = view ? view : this->view();
    sheet->setModalPresentationStyle(kit::ModalPresentationStyle::Popover);
    sheet->popoverPresentation().sourceView = anchor;
    sheet->popoverPresentation().sourceRect = {anchor->bounds().width() / 2, anchor->bounds().height() / 2, 1, 1};
    presentViewController(sheet, true);
}

// ---- Scrolling ----

bool QMBRTimelineViewController::isBottomInView() {
    auto table = tableView();
    // Reaching the bottom counts, not only pulling past it: a wheel or a settled drag stops with the
    // content's end exactly on the table's lower edge, and half a point covers rounding of the heights.
    return table->contentSize().height <= table->contentOffset().y + table->frame().height() + 0.5;
}

void QMBRTimelineViewController::updateOffsets() {
    const auto& config = QMBRConfiguration::instance();
    const int32_t mode = config.inlineImages();
    const bool parallax = mode == 3 || mode == 4;
    const bool autoPlay = config.autoPlayGifs() || config.autoPlayVideos();
    if (!parallax && !autoPlay) return;
    auto table = tableView();
    for (const auto& cell : table->visibleCells()) {
        auto c = std::dynamic_pointer_cast<QMBRStatusAltCell>(cell);
        if (!c) continue;
        autoPlayCell(*c);
        if (!parallax) continue;
        const double rowTop = table->rectForRowAtIndexPath({0, c->index()}).minY();
        c->updateOffsets(rowTop - table->contentOffset().y + table->frame().minY());
    }
}

void QMBRTimelineViewController::autoPlayCell(QMBRStatusAltCell& cell) {
    const auto& config = QMBRConfiguration::instance();
    if (!config.autoPlayGifs() && !config.autoPlayVideos()) return;
    if (const auto& player = cell.moviePlayer(); player && !player->videoIsPlaying()) player->play();
}

void QMBRTimelineViewController::scheduleLocalPosition() {
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    m_localPositionCall = kit::RunLoop::main().after(kLocalPositionDelay, [weak] {
        if (auto s = weak.lock()) s->updateLocalPosition();
    });
}

void QMBRTimelineViewController::scheduleSyncDisplay() {
    if (!m_timeline || m_timeline->remoteSyncId() <= 0 || !implementsUpdateSyncAndDisplay()) return;
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    m_syncDisplayCall = kit::RunLoop::main().after(kSyncDisplayDelay, [weak] {
        if (auto s = weak.lock()) s->updateSyncAndDisplay();
    });
}

namespace {

void postStream(const char* name, const std::shared_ptr<QMBRTimelineViewController>& sender) {
    kit::NotificationCenter::defaultCenter().post(name, kit::Value::object(sender));
}

}  // namespace

void QMBRTimelineViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    auto table = tableView();
    if (&scrollView != table.get()) return;
    if (!m_unmeasured.empty()) measureVisibleEstimates();
    updateOffsets();
    const double y = table->contentOffset().y;
    const int32_t handler = QMBRConfiguration::instance().markReadHandler();
    // An older page that brought nothing older means the service has no more: paging stops until the
    // list has been scrolled back up by a screen. Without this every move at the bottom (a row streamed
    // in above, a deleted row) asked for the same empty page again, twice a second for as long as the
    // list was open.
    if (table->contentSize().height > y + 2 * table->frame().height()) {
        m_olderPagesEnded = false;
        m_olderPageFrom.reset();
    } else if (m_olderPageFrom && m_timeline && !m_timeline->isClientActive()) {
        // Nothing older: the last row is the one asked from, or a newer one (rows at the bottom were
        // deleted meanwhile).
        const auto oldest = oldestStatusId();
        m_olderPagesEnded = !oldest || kit::compareDecimal(*oldest, *m_olderPageFrom) != std::strong_ordering::less;
        m_olderPageFrom.reset();
    }
    if (isBottomInView()) {
        if (m_timeline && !m_timeline->isClientActive() && table->tableFooterView() &&
            QMBRConfiguration::instance().showMoreTweetMode() && !m_olderPagesEnded) {
            autopagerize();
        }
    } else if (handler == 3 && m_timeline && m_timeline->readTracker() &&
               (y == 0 || y == -64 || y == -116 || y == -168)) {
        if (!m_timeline->isClientActive() && m_shownBadge > 0) {
            m_wantReload = true;
            clearButton();
        }
        // Back at the top, where the swipe that hid the bar started: the bar comes back.
        showBarHiddenBySwipe();
    }
    if (table->isDragging()) {
        if (!m_notificationSent) {
            postStream("streamSuspend", self());
            m_notificationSent = true;
        }
        if (y >= kPullBase - 48 && y <= kPullBase - 44 && !m_reload) m_playSound = true;
        // The pull sound: once per pull past the threshold, armed again on the way back.
        if (y <= kReleaseThreshold && m_playSound && defaults().boolForKey("soundFeedback")) {
            m_playSound = false;
            kit::SystemSound::playResource("pulldown");
        }
    } else {
        if (m_notificationSent) {
            postStream("streamResume", self());
            m_notificationSent = false;
        }
        m_reload = false;
        auto visible = table->indexPathsForVisibleRows();
        if (visible.size() > 1) m_voSelectedRow = int32_t(visible[1].row);
    }
    if (instantReadTrackSupported()) doReadTrack();
}

void QMBRTimelineViewController::scrollViewWillBeginDragging(kit::ScrollView&) {
    if (!instantReadTrackSupported() && !readTrackTimerActivated()) {
        m_readTrackStop = kit::Token();
        startReadTrackTimer();
    }
    m_dontScrollToPosition = true;
    if (!m_notificationSent) {
        postStream("streamSuspend", self());
        m_notificationSent = true;
    }
    m_localPositionCall = kit::Token();
    if (m_timeline && m_timeline->remoteSyncId() >= 1) m_syncDisplayCall = kit::Token();
}

void QMBRTimelineViewController::scrollViewDidEndDraggingWillDecelerate(kit::ScrollView& scrollView, bool decelerate) {
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    if (!instantReadTrackSupported() && !decelerate) {
        m_readTrackStop = kit::RunLoop::main().after(kReadTrackStopDelay, [weak] {
            if (auto s = weak.lock()) s->stopReadTrackTimer();
        });
    }
    scheduleLocalPosition();
    scheduleSyncDisplay();
    // A release beyond the threshold: the refresh control starts the refresh itself once this returns.
    if (scrollView.contentOffset().y <= kReleaseThreshold) {
        m_reload = true;
        m_playSound = false;
        m_wantReload = false;
        if (defaults().boolForKey("soundFeedback")) kit::SystemSound::playResource("release");
        if (QMBRConfiguration::instance().markReadHandler() == 2 && m_timeline && m_timeline->readTracker() &&
            m_shownBadge > 0) {
            m_wantReload = true;
            m_timeline->markAllAsReadInBackground();
        }
    }
    if (m_notificationSent) {
        postStream("streamResume", self());
        m_notificationSent = false;
    }
}

void QMBRTimelineViewController::scrollViewDidEndDecelerating(kit::ScrollView&) {
    if (m_notificationSent) {
        postStream("streamResume", self());
        m_notificationSent = false;
    }
    if (!instantReadTrackSupported()) {
        std::weak_ptr<QMBRTimelineViewController> weak = self();
        m_readTrackStop = kit::RunLoop::main().after(kReadTrackStopDelay, [weak] {
            if (auto s = weak.lock()) s->stopReadTrackTimer();
        });
    }
}

void QMBRTimelineViewController::scrollViewDidScrollToTop(kit::ScrollView&) {
    m_dontScrollToPosition = false;
    m_voSelectedRow = 0;
    if (m_notificationSent) {
        postStream("streamResume", self());
        m_notificationSent = false;
    }
    scheduleLocalPosition();
    scheduleSyncDisplay();
    showBarHiddenBySwipe();
}

// ---- Saved position ----

std::vector<std::shared_ptr<QMBRStatus>> QMBRTimelineViewController::visibleTweetRows() {
    std::vector<std::shared_ptr<QMBRStatus>> rows;
    for (const auto& cell : tableView()->visibleCells()) {
        if (auto c = std::dynamic_pointer_cast<QMBRStatusAltCell>(cell); c && c->status()) rows.push_back(c->status());
    }
    return rows;
}

std::optional<std::string> QMBRTimelineViewController::statusIdAtScrollPosition() {
    if (!m_timeline || !isViewLoaded()) return std::nullopt;
    auto table = tableView();
    auto visible = table->indexPathsForVisibleRows();
    if (visible.empty()) return std::nullopt;
    int32_t index = int32_t(visible.front().row);
    auto row = m_timeline->statusAtIndex(index);
    if (row && isGapMessage(*row->message())) row = m_timeline->statusAtIndex(index + 1);
    if (!row) return std::nullopt;
    return row->message()->statusId();
}

// The saved id may name a row that is gone (trimmed, removed, or the timeline was rebuilt from a
// shorter page): then the nearest older row takes its place rather than the top of the list. Older rows
// have lower ids, so that is the first row whose id orders below the saved one.
void QMBRTimelineViewController::checkSavedPosition() {
    if (!m_timeline || !isViewLoaded()) return;
    ++m_positionCheckCount;
    const auto saved = QMBRPosition::instance().getPositionForTimeline(positionKey());
    if (!saved || saved->empty() || *saved == "(null)") return;
    auto table = tableView();
    const auto shown = visibleTweetRows();
    if (!shown.empty() && !QMBRPosition::instance().shouldScrollToPosition(shown, *saved)) return;
    int32_t k = m_timeline->indexFromStatusId(*saved);
    const int64_t n = table->numberOfRowsInSection(0);
    if (k == -1 && n > 0) {
        const int32_t count = m_timeline->count();
        const auto& bottom = m_timeline->statusAtIndex(count - 1)->message()->statusId();
        // Only a position inside the rows held has a nearest older row; one below them is still to load.
        if (kit::compareDecimal(*saved, bottom) > 0) {
            for (int32_t i = 0; i < count; ++i) {
                const auto& m = *m_timeline->statusAtIndex(i)->message();
                if (!isGapMessage(m) && kit::compareDecimal(m.statusId(), *saved) < 0) {
                    k = i;
                    break;
                }
            }
        }
    }
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    if (k == -1 || n == 0) {
        if (m_positionCheckCount <= kCheckRetries) {
            m_positionCheckCall = kit::RunLoop::main().after(kCheckDelay, [weak] {
                if (auto s = weak.lock()) s->checkSavedPosition();
            });
        }
        return;
    }
    if (k < n) {
        m_positionCheckCount = 0;
        m_delayedCalls.push_back(kit::RunLoop::main().after(kCheckDelay, [weak, k] {
            auto s = weak.lock();
            if (!s || k >= s->tableView()->numberOfRowsInSection(0)) return;
            s->tableView()->scrollToRowAtIndexPath({0, k}, kit::TableViewScrollPosition::Top, false);
        }));
    }
}

// ---- Remote read marker ----

void QMBRTimelineViewController::checkSyncStatus() {
    if (!m_timeline || !isViewLoaded()) return;
    ++m_syncCheckCount;
    const int64_t remote = m_timeline->remoteSyncId();
    if (remote < 1 || remote == m_timeline->lastSyncId()) return;
    const std::string id = std::to_string(remote);
    const int32_t k = m_timeline->indexFromStatusId(id);
    auto table = tableView();
    const int64_t n = table->numberOfRowsInSection(0);
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    if (n > 0 && k != -1 && !m_dontScrollToPosition) {
        m_timeline->setLastSyncId(remote);
        m_timeline->syncTimelineRemote(remote);
        updateBadge();
        if (k < n) {
            m_timeline->setUpdatedSyncPosition(true);
            if (QMBRConfiguration::instance().scrollToMarker()) {
                m_hasScrolledToMarker = true;
                m_syncCheckCount = 0;
                const auto shown = visibleTweetRows();
                if (shown.empty() || QMBRPosition::instance().shouldScrollToPosition(shown, id)) {
                    m_delayedCalls.push_back(kit::RunLoop::main().after(kCheckDelay, [weak, k] {
                        auto s = weak.lock();
                        if (!s || k >= s->tableView()->numberOfRowsInSection(0)) return;
                        s->tableView()->scrollToRowAtIndexPath({0, k}, kit::TableViewScrollPosition::Top, true);
                    }));
                }
            }
            m_delayedCalls.push_back(kit::RunLoop::main().after(kCheckDelay, [weak] {
                auto s = weak.lock();
                if (!s) return;
                s->reloadWithUpdating();
                if (QMBRConfiguration::instance().inlineImages() >= 3) s->updateOffsets();
            }));
        }
        return;
    }
    if (m_syncCheckCount <= kCheckRetries) {
        m_syncCheckCall = kit::RunLoop::main().after(kCheckDelay, [weak] {
            if (auto s = weak.lock()) s->checkSyncStatus();
        });
    }
}

int32_t QMBRTimelineViewController::removeSyncStatus() const {
    if (!m_timeline || m_timeline->remoteSyncId() < 1) return -1;
    return m_timeline->indexFromStatusId(std::to_string(m_timeline->remoteSyncId()));
}

void QMBRTimelineViewController::moveSyncStatus(int32_t previousRow) {
    if (!m_timeline) return;
    const int64_t remote = m_timeline->remoteSyncId();
    if (remote < 1 || remote != m_timeline->lastSyncId()) return;
    const int32_t k = m_timeline->indexFromStatusId(std::to_string(remote));
    if (k == -1) return;
    m_timeline->syncTimelineRemote(remote);
    updateBadge();
    auto table = tableView();
    if (!QMBRConfiguration::instance().showMarker() || k >= table->numberOfRowsInSection(0)) return;
    std::vector<kit::IndexPath> rows{{0, k}};
    if (previousRow != -1 && previousRow != k) rows.push_back({0, previousRow});
    if (!m_timeline->isClientActive()) table->reloadRowsAtIndexPaths(rows, kit::TableViewRowAnimation::None);
}

// ---- Rows a new mute filter matches ----

// The same matcher as every read applies, so a filter removes from the screen exactly what it would have
// kept out of a page.
void QMBRTimelineViewController::removeTweetsMatchingFilter(const QMBRFilter& filter) {
    if (!m_timeline) return;
    if (!QMBRFilterSwitches::read().rulesApply(timelineFilterScope(*m_timeline))) return;
    std::vector<std::string> ids;
    for (const auto& row : m_timeline->timeline()) {
        if (QMBRFilterMatcher::filterMatches(filter, *row->message())) ids.push_back(row->message()->statusId());
    }
    if (ids.empty()) return;
    for (const auto& id : ids) m_timeline->removeAtIndex(m_timeline->indexFromStatusId(id));
    m_timeline->saveArchiveActiveInBackground();
    reloadWithUpdating();
}

// ---- Removals announced by other screens ----

void QMBRTimelineViewController::removeStatus(const std::string& statusId) {
    if (!m_timeline) return;
    const int32_t index = m_timeline->indexFromStatusId(statusId);
    if (index == -1) return;
    m_timeline->removeAtIndex(index);
    m_timeline->saveArchiveSoon();
    // Off screen the list catches up when it shows again, as with merges.
    if (isViewLoaded() && !view()->window() && !tableView()->isEditing() && !tableView()->swipedRow()) {
        m_listBehind = true;
        return;
    }
    // A row deleted (often off screen, by the stream) takes its row out: the rows on screen keep their
    // places and are not painted again. An open row or edit mode takes the deferred full reload.
    if (isViewLoaded() && !tableView()->isEditing() && !tableView()->swipedRow()) {
        reloadKeepingReadingRow();
        return;
    }
    reloadTable();
}

void QMBRTimelineViewController::removeStatusesForUser(const std::string& screenName) {
    if (!m_timeline) return;
    m_timeline->removeStatusesForUser(screenName);
    m_timeline->saveArchiveActiveInBackground();
    reloadTable();
}
