/*
 * Lists the account's retweeted tweets and fetches them anew on every appearance. Each appearance
 * replaces the timeline with one over the current account's archive, draws those rows and then
 * requests page 1 through a pooled client whose delegate is the timeline. Selecting a row passes
 * its status id on to a user list.
 */
#include "timelines/QMBRReTweetViewController.h"

#include "services/CorvanaScreenFactory.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "model/QMBRColors.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "timelines/CorvanaTimelineScreens.h"

using namespace corvana::timelines;

std::shared_ptr<QMBRReTweetViewController> QMBRReTweetViewController::init() {
    auto screen = std::make_shared<QMBRReTweetViewController>();
    screen->setTitle(kTitle);
    screen->m_currentUserId = QMBRCurrentAccount::rowIdText();
    // This first timeline uses a different archive name from the one in getTL, which replaces it
    // at the first appearance. The settings are applied to both.
    screen->applySettings(screen->makeTimeline(withValue(kFirstArchiveFormat, screen->m_currentUserId)));
    return screen;
}

void QMBRReTweetViewController::applySettings(const std::shared_ptr<QMBRTimeline>& t) {
    t->setReadTracker(false);
    t->setAutoRefresh(false);
    t->setGetLatest20TweetOnHumanOperation(false);
    setBadge_enable(false);
    setDisableColorize(false);
}

void QMBRReTweetViewController::viewDidLoad() {
    QMBRTimelineViewController::viewDidLoad();
    setupPostButton();
    m_currentUserId = QMBRCurrentAccount::rowIdText();
    setTitle(kTitle);
}

void QMBRReTweetViewController::viewWillAppear(bool animated) {
    // The toolbar's buttons follow the theme's bar: black on a dark bar, gray on a light one.
    if (auto nav = navigationController()) {
        nav->toolbar()->setTintColor(QMBRColors::instance().navBarIsDark() ? kit::Color::blackColor()
                                                                            : kit::Color::grayColor());
    }
    // Runs before the base class so that it appears over the new timeline, not the previous one.
    getTL();
    QMBRTimelineViewController::viewWillAppear(animated);
}

void QMBRReTweetViewController::getTL() {
    // A request still running would answer to the timeline about to be replaced, so it is
    // cancelled first.
    if (auto old = timeline(); old && old->isClientActive()) old->clientCancel();
    // The account is read again each time because it may have changed since the last appearance;
    // both the archive name and the rows depend on it.
    m_currentUserId = QMBRCurrentAccount::rowIdText();
    auto t = makeTimeline(withValue(kArchiveFormat, m_currentUserId));
    applySettings(t);
    invalidateHeightCache();
    if (isViewLoaded()) {
        reloadTable();
        updateFooterView();
    }
    // Comes last, so the archived rows are on screen while the request runs. The empty since id
    // sets no lower bound.
    timelineRequestForPageSince_id(*t, 1, "");
}

void QMBRReTweetViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page,
                                                                const std::string& sinceId) {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
    if (!client) return;
    client->setDelegate(t.shared_from_this());
    client->getReTweetsOfUserWithPage(page, sinceId);
}

void QMBRReTweetViewController::tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) {
    normalScreenTimeline();
    auto t = timeline();
    auto row = t ? t->statusAtIndex(int32_t(indexPath.row)) : nullptr;
    // The row can be missing when there is no timeline or no status at that index; then nothing is
    // opened.
    if (!row) return;
    const std::string id = row->message()->statusId();
    CorvanaScreenFactory::push(*this, "users",
                               kit::Value(kit::Value::Dictionary{{"kind", kit::Value("retweeters")},
                                                                 {"status_id", kit::Value(id)}}));
}
