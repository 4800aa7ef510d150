/*
 * Owns the timeline of sent direct messages, made from the current account's archive by
 * makeSentTimeline(). The request methods fetch pages of sent messages, and a load that inserted
 * rows tells the conversation list and then posts the inbox's kDMRefreshed. m_loadingArchive keeps
 * rows read from the archive from being announced.
 */
#include "messages/QMBRDMSentViewController.h"

#include "kit/foundation/NotificationCenter.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "messages/QMBRDMInboxViewController.h"
#include "model/QMBRCurrentAccount.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"

// Account "1" uses direct_message_sent.plist, while account "2" gives dm_sent_2.plist. The two
// names differ in form, and changing either would cut users off from archives already written. The
// "%@" must stay in the constant, or replace() throws.
std::string QMBRDMSentViewController::archiveFilenameForAccount(const std::string& accountId) {
    if (accountId == "1") return kArchiveFirstAccount;
    std::string name = kArchiveOtherAccount;
    name.replace(name.find("%@"), 2, accountId);
    return name;
}

std::shared_ptr<QMBRDMSentViewController> QMBRDMSentViewController::init() {
    auto s = std::make_shared<QMBRDMSentViewController>();
    s->setTitle("Direct Messages");
    s->setBadge_enable(true);
    s->setDisableColorize(true);
    s->makeSentTimeline();
    return s;
}

void QMBRDMSentViewController::makeSentTimeline() {
    m_inboxFileName = archiveFilenameForAccount(QMBRCurrentAccount::rowIdText());
    // Set just for the span of makeTimeline(), during which archive rows may arrive through the
    // success hook.
    m_loadingArchive = true;
    auto t = makeTimeline(m_inboxFileName);
    m_loadingArchive = false;
    // Own messages are never unread.
    t->setReadTracker(false);
    t->setAutoRefresh(false);
    t->setGetLatest20TweetOnHumanOperation(true);
}

void QMBRDMSentViewController::resetTimeline() {
    // The old timeline is stopped and released before the new one is made, so a late answer cannot
    // pass for one of the new timeline's.
    if (auto old = timeline()) {
        if (old->isClientActive()) old->clientCancel();
        old->suspend();
    }
    setTimeline(nullptr);
    makeSentTimeline();
    setFirstLoad(true);
    invalidateHeightCache();
}

void QMBRDMSentViewController::setupNavigationBar() { navigationItem().setTitle("Direct Messages"); }

void QMBRDMSentViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page,
                                                              const std::string& sinceId) {
    QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) { client.getSentDirectMessagesWithPage(page, sinceId); }, t.requestCallbacks());
}

void QMBRDMSentViewController::timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page,
                                                                    const std::string& sinceId,
                                                                    const std::string& maxId) {
    QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) { client.getSentDirectMessagesWithPage(page, sinceId, maxId); },
        t.requestCallbacks());
}

void QMBRDMSentViewController::timelineClientSucceededInsertedStatuses(QMBRTimeline& t, const Client& client,
                                                                       const Rows& inserted) {
    QMBRTimelineViewController::timelineClientSucceededInsertedStatuses(t, client, inserted);
    // Unlike the inbox, a load without new rows ends here and posts nothing. The pointer check
    // drops answers for a timeline that resetTimeline() has replaced.
    if (m_loadingArchive || &t != timeline().get() || inserted.empty()) return;
    // The list is updated before the notification, so observers that look at it find the new rows.
    if (auto combined = m_combined.lock()) combined->insertStatuses();
    kit::NotificationCenter::defaultCenter().post(QMBRDMInboxViewController::kDMRefreshed);
}
