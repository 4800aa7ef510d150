/*
 * Keeps one archive of sent tweets per account and can take a single tweet out of it with or
 * without a timeline on the screen. makeSentsTimeline binds a new timeline to the archive of the
 * account that is current at that moment; loading, appearing and resetting all go through it. Page
 * requests go to the Twitter client and report back through the callbacks of the timeline that
 * asked.
 */
#include "timelines/QMBRSentsViewController.h"

#include "kit/ui/TableView.h"
#include "model/QMBRCurrentAccount.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "timelines/CorvanaTimelineScreens.h"

using namespace corvana::timelines;

std::string QMBRSentsViewController::archiveFilenameForAccount(const std::string& accountId) {
    return perAccountArchive(kArchiveFirstAccount, kArchiveOtherAccount, accountId);
}

std::shared_ptr<QMBRSentsViewController> QMBRSentsViewController::init() {
    auto screen = std::make_shared<QMBRSentsViewController>();
    screen->setTitle("Sent Messages");
    return screen;
}

void QMBRSentsViewController::makeSentsTimeline() {
    // Read once, so that the archive name and the reload-time key belong to the same account.
    const std::string account = QMBRCurrentAccount::rowIdText();
    auto t = makeTimeline(archiveFilenameForAccount(account));
    t->setLogTime(withValue(kLogTimeFormat, account));
    t->setReadTracker(false);
    t->setAutoRefresh(false);
    setBadge_enable(false);
    setDisableColorize(false);
}

void QMBRSentsViewController::viewDidLoad() {
    // Made before the base class loads, so that its code already finds a timeline.
    makeSentsTimeline();
    QMBRTimelineViewController::viewDidLoad();
}

void QMBRSentsViewController::viewWillAppear(bool animated) {
    // An existing timeline is kept with its rows; one is made here only when the screen has none.
    if (!timeline()) makeSentsTimeline();
    QMBRTimelineViewController::viewWillAppear(animated);
}

void QMBRSentsViewController::setupNavigationBar() {
    QMBRTimelineViewController::setupNavigationBar();
    setTitle("Sent Messages");
}

void QMBRSentsViewController::removeStatus(const std::string& statusId) {
    auto own = timeline();
    // A screen without a timeline works on a temporary one opened on the current account's
    // archive, so a delete reaches the file either way.
    auto t = own ? own : QMBRTimeline::initWithDelegate({}, archiveFilenameForAccount(QMBRCurrentAccount::rowIdText()));
    if (!t) return;
    const int32_t index = t->indexFromStatusId(statusId);
    if (index < 0) return;
    t->removeAtIndex(index);
    t->saveArchiveActive();
    // The temporary timeline feeds no table, so only a change to the screen's own one calls for a
    // reload.
    if (own && isViewLoaded()) reloadTable();
}

void QMBRSentsViewController::resetTimeline() {
    auto old = timeline();
    // Cancelled while the old timeline is still at hand; makeSentsTimeline puts another in its
    // place.
    if (old && old->isClientActive()) old->clientCancel();
    // With no timeline there is nothing to replace: the next load or appearance makes one for the
    // account current by then.
    if (!old) return;
    makeSentsTimeline();
    setFirstLoad(true);
    // The cached heights were measured for the old rows, so they go before the table reloads.
    invalidateHeightCache();
    if (isViewLoaded()) reloadTable();
}

void QMBRSentsViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) {
    // The lambda borrows page and sinceId by reference, so it must not be run after this method
    // has returned.
    QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) { client.getSentsTimelineWithPage(page, sinceId); }, t.requestCallbacks());
}

void QMBRSentsViewController::timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page,
                                                                   const std::string& sinceId,
                                                                   const std::string& maxId) {
    QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) { client.getSentsTimelineWithPage(page, sinceId, maxId); }, t.requestCallbacks());
}
