/*
 * Keeps a per-account list of muted tweets that is filled by calls from outside and makes no
 * requests of its own. Adding and removing work on the screen's timeline when there is one and
 * otherwise on a temporary timeline over the same archive, so changes are stored even if the
 * screen was never opened.
 */
#include "timelines/QMBRMutedTweetsViewController.h"

#include "kit/ui/TableView.h"
#include "model/QMBRCurrentAccount.h"
#include "net/QMBRTimeline.h"
#include "timelines/CorvanaTimelineScreens.h"

using namespace corvana::timelines;

std::string QMBRMutedTweetsViewController::archiveFilenameForAccount(const std::string& accountId) {
    return withValue(kArchiveFormat, accountId);
}

std::shared_ptr<QMBRMutedTweetsViewController> QMBRMutedTweetsViewController::inite() {
    auto screen = std::make_shared<QMBRMutedTweetsViewController>();
    screen->setTitle("Muted Tweets");
    return screen;
}

void QMBRMutedTweetsViewController::makeMutedTimeline() {
    auto t = makeTimeline(archiveFilenameForAccount(QMBRCurrentAccount::rowIdText()));
    t->setReadTracker(false);
    t->setAutoRefresh(false);
    setBadge_enable(false);
    setDisableColorize(false);
}

void QMBRMutedTweetsViewController::viewDidLoad() {
    // The timeline is made before the base class loads, so the base finds it in place.
    makeMutedTimeline();
    QMBRTimelineViewController::viewDidLoad();
}

void QMBRMutedTweetsViewController::viewWillAppear(bool animated) {
    if (!timeline()) makeMutedTimeline();
    QMBRTimelineViewController::viewWillAppear(animated);
    setTitle("Muted Tweets");
    reloadTable();
}

void QMBRMutedTweetsViewController::addStatus(const std::shared_ptr<QMBRStatus>& row) {
    if (!row) return;
    auto own = timeline();
    // Falls back to a timeline without a delegate that lives only for this call; the save below is
    // what preserves its change.
    auto t = own ? own : QMBRTimeline::initWithDelegate({}, archiveFilenameForAccount(QMBRCurrentAccount::rowIdText()));
    if (!t) return;
    t->insertStatusToSortedTimeline(row);
    t->saveArchiveActive();
    if (own && isViewLoaded()) reloadTable();
}

void QMBRMutedTweetsViewController::removeStatus(const std::string& statusId) {
    auto own = timeline();
    auto t = own ? own : QMBRTimeline::initWithDelegate({}, archiveFilenameForAccount(QMBRCurrentAccount::rowIdText()));
    if (!t) return;
    const int32_t index = t->indexFromStatusId(statusId);
    // A negative index means the tweet is not in the list, so the archive is not written.
    if (index < 0) return;
    t->removeAtIndex(index);
    t->saveArchiveActive();
    if (own && isViewLoaded()) reloadTable();
}

void QMBRMutedTweetsViewController::resetTimeline() {
    // Without a timeline there is nothing to replace; the next appearance makes one for the
    // account current then.
    if (!timeline()) return;
    makeMutedTimeline();
    setFirstLoad(true);
    invalidateHeightCache();
    if (isViewLoaded()) reloadTable();
}
