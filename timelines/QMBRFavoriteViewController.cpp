/*
 * Shows liked tweets, for the signed-in account or for a named user, and m_screenName decides
 * which. updateNames turns it into the title and the name the requests carry; makeLikesTimeline
 * turns it into the choice of storage. The timeline is not made with the screen but in viewDidLoad
 * or viewWillAppear, so methods called before then have to do without one. Page requests start
 * from the timeline, which is also the delegate that gets the answer.
 */
#include "timelines/QMBRFavoriteViewController.h"

#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCurrentAccount.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "timelines/CorvanaTimelineScreens.h"

using namespace corvana::timelines;

std::string QMBRFavoriteViewController::archiveFilenameForAccount(const std::string& accountId) {
    return perAccountArchive(kArchiveFirstAccount, kArchiveOtherAccount, accountId);
}

std::shared_ptr<QMBRFavoriteViewController> QMBRFavoriteViewController::initWithScreenName(
    const std::optional<std::string>& screenName) {
    auto screen = std::make_shared<QMBRFavoriteViewController>();
    // An empty name counts as none, so m_screenName is either unset or holds text.
    if (screenName && !screenName->empty()) screen->m_screenName = screenName;
    screen->updateNames();
    return screen;
}

void QMBRFavoriteViewController::updateNames() {
    if (m_screenName) {
        m_screenNameInternal = *m_screenName;
        setTitle("@" + *m_screenName + "'s liked tweets");
    } else {
        // Read at the time of the call, so it has to be refreshed after an account switch.
        m_screenNameInternal = QMBRAccount::sharedInstance().screenName();
        setTitle("Likes");
    }
}

// Another user's likes are kept in memory only; the account's own over its archive.
void QMBRFavoriteViewController::makeLikesTimeline() {
    // For account "3" the archive is favorites_3.plist and the load time goes under
    // lastReload-fav-3; for "1" the archive is favorites.plist.
    const std::string account = QMBRCurrentAccount::rowIdText();
    auto t = makeTimeline(m_screenName ? std::string() : archiveFilenameForAccount(account));
    t->setLogTime(withValue(kLogTimeFormat, account));
    t->setReadTracker(false);
    t->setAutoRefresh(false);
    setBadge_enable(false);
    setDisableColorize(false);
}

void QMBRFavoriteViewController::viewDidLoad() {
    // Made first, so that the base class finds a timeline when it loads.
    makeLikesTimeline();
    QMBRTimelineViewController::viewDidLoad();
}

void QMBRFavoriteViewController::viewWillAppear(bool animated) {
    if (!timeline()) makeLikesTimeline();
    QMBRTimelineViewController::viewWillAppear(animated);
    updateNames();
}

void QMBRFavoriteViewController::setupNavigationBar() {
    QMBRTimelineViewController::setupNavigationBar();
    setupPostButton();
}

void QMBRFavoriteViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page,
                                                                 const std::string& sinceId) {
    // The name may still be empty if no account was signed in at the last look, so it is read
    // again.
    if (m_screenNameInternal.empty()) updateNames();
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
    if (!client) return;
    client->setDelegate(t.shared_from_this());
    client->getFavoriteWithScreenName(m_screenNameInternal, page, sinceId);
}

void QMBRFavoriteViewController::timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page,
                                                                      const std::string& sinceId,
                                                                      const std::string& maxId) {
    if (m_screenNameInternal.empty()) updateNames();
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
    if (!client) return;
    client->setDelegate(t.shared_from_this());
    client->getFavoriteWithScreenName(m_screenNameInternal, page, sinceId, maxId);
}

void QMBRFavoriteViewController::removeStatus(const std::string& statusId) {
    if (auto t = timeline()) {
        const int32_t index = t->indexFromStatusId(statusId);
        if (index < 0) return;
        t->removeAtIndex(index);
        t->saveArchiveActive();
        reloadTable();
        return;
    }
    // The section was never shown: only its archive holds the row.
    auto archive = QMBRTimeline::initWithDelegate({}, archiveFilenameForAccount(QMBRCurrentAccount::rowIdText()));
    if (!archive) return;
    const int32_t index = archive->indexFromStatusId(statusId);
    if (index < 0) return;
    // This timeline has no delegate and goes away at the end of the method, so the removal lasts
    // only through the save below.
    archive->removeAtIndex(index);
    archive->saveArchiveActive();
}

void QMBRFavoriteViewController::resetTimeline() {
    auto old = timeline();
    if (!old) return;
    // Stops the old timeline's request before a timeline for the account now in use takes its
    // place.
    if (old->isClientActive()) old->clientCancel();
    makeLikesTimeline();
    updateNames();
    // The new rows count as a first load, and heights measured for the old ones no longer apply.
    setFirstLoad(true);
    invalidateHeightCache();
    if (isViewLoaded()) reloadTable();
}
