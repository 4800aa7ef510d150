/*
 * Shows one collection's entries, requested a single time from viewDidLoad. init builds a timeline
 * without read tracking or automatic refresh, and loadCollection makes that timeline the client's
 * delegate, so the answer goes straight to it and not through this screen. The id must be set
 * before the view loads.
 */
#include "timelines/QMBRCollectionViewController.h"

#include "kit/foundation/UserDefaults.h"
#include "kit/ui/TableView.h"
#include "model/QMBRColors.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"

std::shared_ptr<QMBRCollectionViewController> QMBRCollectionViewController::init() {
    auto screen = std::make_shared<QMBRCollectionViewController>();
    screen->setTitle(kTitle);
    auto t = screen->makeTimeline("");
    t->setReverseSort(false);
    t->setReadTracker(false);
    t->setAutoRefresh(false);
    screen->setBadge_enable(false);
    screen->setDisableColorize(false);
    return screen;
}

void QMBRCollectionViewController::loadCollection(const std::string& collectionId) {
    auto t = timeline();
    if (collectionId.empty() || !t) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
    // With no idle client the request is dropped; nothing here tries again.
    if (!client) return;
    client->setDelegate(t);
    client->getCollectionEntries(collectionId);
}

void QMBRCollectionViewController::viewDidLoad() {
    loadCollection(m_timelineId);
    QMBRTimelineViewController::viewDidLoad();
}

void QMBRCollectionViewController::viewWillAppear(bool animated) {
    QMBRTimelineViewController::viewWillAppear(animated);
    // Comes after the base call so that this title is the one that stays.
    setTitle(kTitle);
}

void QMBRCollectionViewController::setupTableView() {
    auto table = tableView();
    table->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    table->setAlwaysBounceVertical(true);
    if (kit::UserDefaults::standardUserDefaults().boolForKey("separator")) {
        table->setSeparatorColor(QMBRColors::instance().separatorColor());
    } else {
        table->setSeparatorColor(std::nullopt);
    }
}
