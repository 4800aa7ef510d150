/*
 * Shows the account's scheduled tweets, fetched anew before each appearance, and lets the user
 * delete them. Requests go out on clients borrowed from a pool, each with its own Listener that
 * carries the answer back to the screen. A delete removes the row at once, before the service has
 * answered, and a failed answer puts it back. Every change of m_statuses is followed by
 * updateEmptyState, which adds or removes the panel shown for an empty list.
 */
#include "compose/QMBRMyScheduleViewController.h"

#include <algorithm>

#include "compose/QMBRErrorViewController.h"
#include "model/QMBRSchedule.h"
#include "kit/net/Reachability.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRAccount.h"
#include "model/QMBRExtended.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRSchedulerClient.h"

// Hears one request for the screen without keeping the screen alive.
class QMBRMyScheduleViewController::Listener final : public QMBRSchedulerClientDelegate {
public:
    // For a delete, entry and index record what was removed and from where, so that a failure can
    // restore it. A list request passes null and 0, which are not used.
    Listener(std::weak_ptr<QMBRMyScheduleViewController> screen, std::shared_ptr<QMBRSchedule> entry, size_t index)
        : m_screen(std::move(screen)), m_entry(std::move(entry)), m_index(index) {}

    void schedulerClientSucceededMessages(QMBRSchedulerClient& client,
                                          const std::optional<std::vector<std::shared_ptr<QMBRSchedule>>>& list) override {
        auto screen = m_screen.lock();
        if (!screen) return;
        // The same callback answers both kinds of request. After a successful delete only the
        // counter changes, since deleteRow has already taken the row out.
        if (client.isDelete()) {
            --screen->m_pendingDeletes;
        } else {
            // An answer without a list is treated as an empty schedule.
            screen->listLoaded(list.value_or(std::vector<std::shared_ptr<QMBRSchedule>>{}));
        }
    }
    void schedulerClientFailed(QMBRSchedulerClient& client) override {
        auto screen = m_screen.lock();
        if (!screen) return;
        if (client.isDelete()) {
            --screen->m_pendingDeletes;
            screen->deleteFailed(m_entry, m_index);
        } else {
            screen->listFailed();
        }
    }

private:
    std::weak_ptr<QMBRMyScheduleViewController> m_screen;
    std::shared_ptr<QMBRSchedule> m_entry;
    size_t m_index = 0;
};

QMBRMyScheduleViewController::QMBRMyScheduleViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}

void QMBRMyScheduleViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Scheduled Tweets");
}

void QMBRMyScheduleViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    getSchedule();
}

void QMBRMyScheduleViewController::getSchedule() {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRSchedulerClient>();
    // With no idle client nothing is sent: the rows stay as they were and m_loading is not set, as
    // no answer would come to clear it.
    if (!client) return;
    m_loading = true;  // the "Getting schedule..." overlay
    auto self = std::static_pointer_cast<QMBRMyScheduleViewController>(shared_from_this());
    // The local strong pointer ends with this function; the listener stores only a weak one, so an
    // answer arriving after the screen is gone is dropped.
    client->setDelegate(std::make_shared<Listener>(self, nullptr, 0));
    client->getScheduleScreenName(QMBRAccount::sharedInstance().screenName());
}

void QMBRMyScheduleViewController::listLoaded(std::vector<std::shared_ptr<QMBRSchedule>> list) {
    m_loading = false;
    m_statuses = std::move(list);
    if (isViewLoaded()) tableView()->reloadData();
    updateEmptyState();
}

// Leaves m_statuses and the empty panel alone, so rows from an earlier load stay visible and a
// failed request is not presented as an empty schedule.
void QMBRMyScheduleViewController::listFailed() {
    m_loading = false;
    showAlert("Error", "There was a problem getting your scheduled tweets. Please try again later", "No");
}

// Returns true once the request is sent and the row removed, which does not yet mean that the
// service has deleted the tweet. A bad row, no connection or no idle client returns false and
// leaves the list unchanged.
bool QMBRMyScheduleViewController::deleteRow(int64_t row) {
    if (row < 0 || row >= int64_t(m_statuses.size())) return false;
    if (!kit::Reachability::reachabilityForInternetConnection()->isReachable()) {
        showAlert("Delete Scheduled Tweet",
                  "An internet connection is required for this, to be able to delete this tweet from the queue", "OK");
        return false;
    }
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRSchedulerClient>();
    if (!client) return false;
    // This copy of the shared pointer, also given to the listener, keeps the entry alive after it
    // is erased from m_statuses.
    auto entry = m_statuses[size_t(row)];
    auto self = std::static_pointer_cast<QMBRMyScheduleViewController>(shared_from_this());
    client->setDelegate(std::make_shared<Listener>(self, entry, size_t(row)));
    // Counts deletes still awaiting an answer; the listener lowers it on success and on failure
    // alike.
    ++m_pendingDeletes;
    client->deleteScheduleWithId(entry->schedule_id);
    // The list shrinks before the table is told, because cells are built by indexing m_statuses
    // and must see the new positions.
    m_statuses.erase(m_statuses.begin() + row);
    if (isViewLoaded()) tableView()->deleteRowsAtIndexPaths({{0, row}}, kit::TableViewRowAnimation::Fade);
    updateEmptyState();
    return true;
}

// The list may have become shorter since the delete, so the index is capped at its end. With three
// tweets, delete row 2 and then row 0: if the first delete fails, min(2, 1) puts its tweet back at
// position 1, after the one left.
void QMBRMyScheduleViewController::deleteFailed(const std::shared_ptr<QMBRSchedule>& entry, size_t index) {
    // The service still holds the tweet: show it again where it was, and say so.
    m_statuses.insert(m_statuses.begin() + std::min(index, m_statuses.size()), entry);
    if (isViewLoaded()) tableView()->reloadData();
    updateEmptyState();
    showAlert("Delete Scheduled Tweet", "The scheduled tweet could not be deleted. Please try again later", "OK");
}

void QMBRMyScheduleViewController::updateEmptyState() {
    m_showsEmptyState = m_statuses.empty();
    if (m_showsEmptyState && isViewLoaded()) {
        // The current panel, if there is one, is passed in and the result stored, so m_emptyState
        // refers to the panel to remove later. Before the view is loaded only the flag is updated.
        m_emptyState = QMBRErrorViewController::showOver(*this, QMBRErrorViewController::kModeSchedule, m_emptyState);
    } else if (!m_showsEmptyState && m_emptyState) {
        m_emptyState->view()->removeFromSuperview();
        m_emptyState.reset();
    }
}

void QMBRMyScheduleViewController::showAlert(const std::string& title, const std::string& message,
                                             const std::string& button) {
    auto alert = kit::AlertController::make(title, message, kit::AlertControllerStyle::Alert);
    alert->addAction({button, kit::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
}

std::shared_ptr<kit::TableViewCell> QMBRMyScheduleViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                               const kit::IndexPath& p) {
    // Both labels are set on every call, so a reused cell shows nothing of its former row.
    auto cell = table.dequeueReusableCellWithIdentifier("fuga");
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Subtitle, "fuga");
    // The row must lie within m_statuses and its entry must not be null; both are used here
    // without a check.
    const auto& entry = *m_statuses[size_t(p.row)];
    cell->textLabel()->setText(QMBRExtended::descriptionWithDateAndTimeStyle(entry.time));
    cell->detailTextLabel()->setText(entry.text);
    return cell;
}

void QMBRMyScheduleViewController::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&,
                                                                                kit::TableViewCellEditingStyle,
                                                                                const kit::IndexPath& p) {
    // The editing style is ignored, so any committed edit is a delete. When deleteRow returns
    // false the row simply stays.
    deleteRow(p.row);
}

void QMBRMyScheduleViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    // Selecting a row only clears its highlight; a scheduled tweet cannot be opened from here.
    table.deselectRowAtIndexPath(p, true);
}
