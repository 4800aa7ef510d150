/*
 * Owns the timeline of received direct messages and passes its loads on to the screens that show
 * them. makeInboxTimeline() creates it from the current account's archive, and the request methods
 * fetch pages whose answers come back through the timelineClient hooks. A successful load tells
 * the conversation list about new rows, then updates the push registration and the badge, ends the
 * spinner and posts kDMRefreshed last, so observers find everything already updated.
 * m_loadingArchive and the check against timeline() keep archive reads and answers for a replaced
 * timeline out of that path.
 */
#include "messages/QMBRDMInboxViewController.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCurrentAccount.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

}  // namespace

// Account "1" uses direct_message.plist; account "2" gives direct_message_2.plist. The constant
// must contain "%@": without it find() returns npos and replace() throws.
std::string QMBRDMInboxViewController::archiveFilenameForAccount(const std::string& accountId) {
    if (accountId == "1") return kArchiveFirstAccount;
    std::string name = kArchiveOtherAccount;
    name.replace(name.find("%@"), 2, accountId);
    return name;
}

std::shared_ptr<QMBRDMInboxViewController> QMBRDMInboxViewController::init() {
    auto s = std::make_shared<QMBRDMInboxViewController>();
    s->setTitle("Direct Messages");
    s->setBadge_enable(true);
    s->setDisableColorize(true);
    s->makeInboxTimeline();
    return s;
}

void QMBRDMInboxViewController::makeInboxTimeline() {
    // The name is worked out anew for each timeline, so a reset after a change of account opens
    // that account's archive.
    m_inboxFileName = archiveFilenameForAccount(QMBRCurrentAccount::rowIdText());
    // Rows read while the timeline is being made can reach
    // timelineClientSucceededInsertedStatuses(), which returns early while this flag is set.
    // Otherwise old messages would be announced as new.
    m_loadingArchive = true;
    auto t = makeTimeline(m_inboxFileName);
    m_loadingArchive = false;
    t->setWhichTimeline(QMBRTimeline::DirectMessages);
    t->setReadTracker(defaults().boolForKey("tlTracker"));
    // The setting can only switch auto refresh on here; when it is off, the timeline keeps the
    // value it was made with.
    if (defaults().boolForKey("refreshDms")) t->setAutoRefresh(true);
    t->setGetLatest20TweetOnHumanOperation(false);
}

// The old timeline's running load is cancelled and the timeline suspended before it is let go, so
// it does not go on working beside its successor, which uses the same kind of archive.
void QMBRDMInboxViewController::resetTimeline() {
    if (auto old = timeline()) {
        if (old->isClientActive()) old->clientCancel();
        old->suspend();
    }
    setTimeline(nullptr);
    makeInboxTimeline();
    setFirstLoad(true);
    invalidateHeightCache();
}

void QMBRDMInboxViewController::setupNavigationBar() { navigationItem().setTitle("Direct Messages"); }

void QMBRDMInboxViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page,
                                                               const std::string& sinceId) {
    // The lambda captures page and sinceId by reference, so it must run before this method
    // returns. The answer comes back later through the timeline's own callbacks.
    QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) { client.getDirectMessagesWithPage(page, sinceId); }, t.requestCallbacks());
}

void QMBRDMInboxViewController::timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page,
                                                                     const std::string& sinceId,
                                                                     const std::string& maxId) {
    QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) { client.getDirectMessagesWithPage(page, sinceId, maxId); }, t.requestCallbacks());
}

void QMBRDMInboxViewController::timelineClientSucceededInsertedStatuses(QMBRTimeline& t, const Client& client,
                                                                        const Rows& inserted) {
    QMBRTimelineViewController::timelineClientSucceededInsertedStatuses(t, client, inserted);
    // Reading the archive while the timeline is made is not news.
    if (m_loadingArchive || &t != timeline().get()) return;
    if (!inserted.empty()) {
        // The list takes in the rows before the badge is updated and before kDMRefreshed is
        // posted.
        if (auto combined = m_combined.lock()) combined->insertStatuses();
        if (kit::Application::sharedApplication().isStatusBarHidden()) {
            const auto n = inserted.size();
            // One row reads "1 new Direct Message", three read "3 new Direct Messages".
            const std::string detail =
                std::to_string(n) + (n == 1 ? " new Direct Message" : " new Direct Messages");
            if (auto sink = QMBRToastSink::shared()) sink->showInfo("New Direct Messages", detail);
        }
    }
    // This and the steps below also run when the load brought no rows, since a refresh that found
    // nothing still has to end.
    updatePush();
    updateBadge();
    // The list's pull-to-refresh ends with this load, whether or not it brought rows.
    hideReloadButton();
    kit::NotificationCenter::defaultCenter().post(kDMRefreshed);
}

// A failure posts kDMRefreshed as well, because the conversation screen ends its own spinner on
// that notification.
void QMBRDMInboxViewController::timelineClientFailed(QMBRTimeline& t, const Client& client) {
    QMBRTimelineViewController::timelineClientFailed(t, client);
    hideReloadButton();
    kit::NotificationCenter::defaultCenter().post(kDMRefreshed);
}

void QMBRDMInboxViewController::timelineClientFailedWithError(QMBRTimeline& t, const Client& client,
                                                              const std::string& error) {
    QMBRTimelineViewController::timelineClientFailedWithError(t, client, error);
    hideReloadButton();
    kit::NotificationCenter::defaultCenter().post(kDMRefreshed);
}

void QMBRDMInboxViewController::timelineClientEnd(QMBRTimeline& t, const Client& client) {
    QMBRTimelineViewController::timelineClientEnd(t, client);
    // A page the service refused reaches no failure hook here (the client reports the error itself),
    // so the list's spinner is ended when the load is over, not only when it brought an answer.
    if (auto combined = m_combined.lock()) combined->endRefreshing();
}

// Needs a device token, at least one of the three push settings, a valid account, a latest message
// id and an idle client. If one is missing it returns quietly, and the next successful load tries
// again.
void QMBRDMInboxViewController::updatePush() {
    auto t = timeline();
    if (!t) return;
    auto& d = defaults();
    if (!d.stringForKey("deviceToken")) return;
    if (!d.boolForKey("enablePush") && !d.boolForKey("enablePushAlert") && !d.boolForKey("enablePushSound")) return;
    if (!QMBRAccount::sharedInstance().valid()) return;
    const auto latest = t->latestStatusId();
    if (!latest || latest->empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>(
        QMBRExternalServicesClient::kPoolType);
    if (!client) return;
    // The reply changes nothing here: a failed registration is tried again after the next load.
    client->updatePushDM(*latest, QMBRAccount::sharedInstance().screenName(), t->firstSync());
    // Cleared only after the request was handed to a client, so an early return above leaves the
    // first-sync flag for the next attempt.
    t->setFirstSync(false);
}

// Marks first, then updates the badge and saves, so both the count and the archive hold the new
// read state.
void QMBRDMInboxViewController::allRead() {
    auto t = timeline();
    if (!t) return;
    t->markAllAsRead();
    if (isViewLoaded()) reloadTable();
    updateBadge();
    t->saveArchiveActive();
}

void QMBRDMInboxViewController::hideReloadButton() {
    QMBRTimelineViewController::hideReloadButton();
    if (auto combined = m_combined.lock()) combined->hideReloadButton();
}

void QMBRDMInboxViewController::sectionBadgeChanged(int32_t count) {
    if (auto combined = m_combined.lock()) combined->applySectionBadge(count);
}
