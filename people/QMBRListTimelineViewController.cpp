/*
 * Shows the timeline of one Twitter list, starting from its archive and asking for newer statuses
 * at the first appearance. Each appearance also finds out whether the account subscribes to the
 * list, which may first need the account's user id, and fetches the read position kept by the sync
 * service. Leaving the screen sends the current position back. The options menu is built anew from
 * this state whenever it is shown or chosen from. Network and timer callbacks hold the screen
 * weakly, so a late one does nothing once the screen is gone.
 */
#include "people/QMBRListTimelineViewController.h"

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "cells/QMBRMenu.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterUserClient.h"
#include "model/QMBRList.h"
#include "people/QMBRListClientCallback.h"
#include "people/QMBRListInfoViewController.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Text that does not parse as an integer becomes 0.
int64_t toInt64(const std::string& s) { return kit::parseInteger(s).value_or(0); }

// Hands a users-client reply to a function.
class UserCallback final : public QMBRTwitterUserClientDelegate {
public:
    explicit UserCallback(std::function<void(QMBRTwitterUserClient&, bool)> f) : m_f(std::move(f)) {}
    void twitterUserClientSucceeded(QMBRTwitterUserClient& c) override { m_f(c, true); }
    void twitterUserClientFailed(QMBRTwitterUserClient& c) override { m_f(c, false); }

private:
    std::function<void(QMBRTwitterUserClient&, bool)> m_f;
};

// Hands on successful replies alone, so the function it holds needs no success flag.
class SyncCallback final : public QMBRExternalServicesClientDelegate {
public:
    explicit SyncCallback(std::function<void(QMBRExternalServicesClient&)> f) : m_f(std::move(f)) {}
    void externalServicesClientSucceeded(QMBRExternalServicesClient& c) override { m_f(c); }
    // Syncing the read position is on the side: the list stays where the user left it.
    void externalServicesClientFailed(QMBRExternalServicesClient&) override {}

private:
    std::function<void(QMBRExternalServicesClient&)> m_f;
};

}  // namespace

// Account "7", owner "corner" and slug "news" give "7_list_corner_news.plist". The account comes
// first, so two accounts reading the same list keep separate archives.
std::string QMBRListTimelineViewController::archiveFilename(const std::string& account, const std::string& owner,
                                                            const std::string& slug) {
    return account + "_list_" + owner + "_" + slug + ".plist";
}

// Slug "news" and account "7" give "lastReload-list-news-7".
std::string QMBRListTimelineViewController::reloadTimeKey(const std::string& account, const std::string& slug) {
    return "lastReload-list-" + slug + "-" + account;
}

std::shared_ptr<QMBRListTimelineViewController> QMBRListTimelineViewController::initWithDetails(
    const std::string& owner, const std::string& listName, const std::string& slug, std::shared_ptr<QMBRList> list) {
    auto screen = std::make_shared<QMBRListTimelineViewController>();
    screen->configure(owner, listName, slug, std::move(list));
    return screen;
}

std::shared_ptr<QMBRListTimelineViewController> QMBRListTimelineViewController::selfList() {
    return std::static_pointer_cast<QMBRListTimelineViewController>(shared_from_this());
}

// Must run before the screen is used, as it creates the timeline that the other methods work on.
// Note what the fields hold: m_screenName is the list owner's name, not the current account's, and
// m_listId is the slug, not a numeric id.
void QMBRListTimelineViewController::configure(const std::string& owner, const std::string& listName,
                                               const std::string& slug, std::shared_ptr<QMBRList> list) {
    m_listName = listName;
    m_screenName = owner;
    m_listId = slug;
    m_list = std::move(list);
    // The row id of the account, not its screen name, goes into the archive name and the reload
    // key.
    const std::string account = QMBRCurrentAccount::rowIdText();
    auto t = makeTimeline(archiveFilename(account, owner, slug));
    t->setWhichTimeline(QMBRTimeline::List);
    t->setLogTime(reloadTimeKey(account, slug));
    t->setReadTracker(true);
    // Nothing refreshes by itself here; viewDidAppear makes the first request.
    t->setAutoRefresh(false);
    t->setUseColorCategories(true);
    t->loadColorArchive();
    t->loadMuffleArchive();
    t->loadArchive();
    setBadge_enable(true);
    setDisableColorize(false);
    setTitle(listName);
}

// ---- Requests ----

void QMBRListTimelineViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page,
                                                                    const std::string& sinceId) {
    // With no idle client to be had, the request is dropped without a word to the timeline.
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
    if (!client) return;
    // The timeline itself receives the reply, not this screen.
    client->setDelegate(t.shared_from_this());
    client->getListTimelineWithListName(m_listId, m_screenName, page, sinceId);
}

void QMBRListTimelineViewController::timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page,
                                                                          const std::string& sinceId,
                                                                          const std::string& maxId) {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
    if (!client) return;
    client->setDelegate(t.shared_from_this());
    // Same request as above, but bounded on both sides: sinceId and maxId go to the client
    // together.
    client->getListTimelineWithListName(m_listId, m_screenName, page, sinceId, maxId);
}

// ---- Showing ----

void QMBRListTimelineViewController::viewWillAppear(bool animated) {
    QMBRTimelineViewController::viewWillAppear(animated);
    // Back to "not known" at each appearance, because the subscription may have changed elsewhere.
    // Until getListInfo is answered, the menu entry has no action.
    m_subscribed.reset();
    setTitle(m_listName);
    std::weak_ptr<QMBRListTimelineViewController> weak = selfList();
    m_optionsButton = kit::BarButtonItem::withImage(kit::imageNamed("1510-share"), kit::BarButtonItemStyle::Plain,
                                                    [weak](kit::BarButtonItem&) {
                                                        if (auto s = weak.lock()) s->saveButtonAction();
                                                    });
    m_optionsButton->setTitle("Options");
    navigationItem().setRightBarButtonItem(m_optionsButton);
    // Ends in getListInfo, either at once or after the user id has been fetched and stored.
    getUserInfo();
    getSync();
}

void QMBRListTimelineViewController::viewDidAppear(bool animated) {
    QMBRTimelineViewController::viewDidAppear(animated);
    // The archive shows what was there before; the first showing asks for what is new since.
    if (!m_requestedFirstPage) {
        // Set whether or not a request follows, so coming back from a pushed screen does not ask
        // again. A timeline whose client is already busy is left to finish.
        m_requestedFirstPage = true;
        if (auto t = timeline(); t && !t->isClientActive()) t->getTimelineWithPage(0, true);
    }
}

void QMBRListTimelineViewController::viewWillDisappear(bool animated) {
    QMBRTimelineViewController::viewWillDisappear(animated);
    // Sends the position while the table still stands where the user stopped reading.
    updateSync();
}

// ---- Subscription ----

void QMBRListTimelineViewController::getUserInfo() {
    // The id is looked up over the network just once; after storeUserId has saved it, later calls
    // go straight to getListInfo.
    const auto known = defaults().stringForKey("userIdInt");
    if (known && !known->empty()) {
        getListInfo();
        return;
    }
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    std::weak_ptr<QMBRListTimelineViewController> weak = selfList();
    client->setDelegate(std::make_shared<UserCallback>([weak](QMBRTwitterUserClient& c, bool ok) {
        auto s = weak.lock();
        // Only a reply that holds a user gives the id.
        if (!s || !ok || !c.returnText().empty() || c.users().empty()) return;
        std::string id = c.users().front()->user_id();
        // The cast matters: std::tolower is undefined for negative values, which a plain char can
        // hold.
        for (char& ch : id) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // Has to come before getListInfo, which reads the id back from the defaults.
        s->storeUserId(id);
        s->getListInfo();
    }));
    client->getUserInfoForScreenName(QMBRAccount::sharedInstance().screenName());
}

// Keeps the id in two places: the account's database row and the "userIdInt" default. This screen
// reads the default.
void QMBRListTimelineViewController::storeUserId(const std::string& userId) {
    // A database that cannot be written only loses the copy kept there; with no current account
    // there is no row to keep it in.
    const auto account = QMBRCurrentAccount::rowId();
    // Without a current account the conditional yields nullopt and the database is not even
    // opened.
    if (auto db = account ? kit::sqlite::Database::open(QMBRDatabase::path()) : std::nullopt) {
        if (auto st = db->prepare("UPDATE accounts SET userid = ? WHERE id = ?")) {
            st->bind(1, userId).bind(2, *account);
            (void)st->run();
        }
    }
    // Runs whatever became of the database update, since getListInfo depends on this copy.
    defaults().setObject(kit::Value(userId), "userIdInt");
    defaults().synchronize();
}

void QMBRListTimelineViewController::getListInfo() {
    // Remembers the count at the time of asking. If the user subscribes or unsubscribes before the
    // reply, the count goes from, say, 0 to 1 and the reply carrying 0 is dropped.
    const uint64_t generation = m_subscriptionGeneration;
    std::weak_ptr<QMBRListTimelineViewController> weak = selfList();
    auto client = QMBRListClientCallback::borrow([weak, generation](QMBRTwitterListClient& c, bool ok) {
        auto s = weak.lock();
        if (!s || !ok || s->m_subscriptionGeneration != generation) return;
        // Any other return text leaves m_subscribed as it was, so an unclear answer is not taken
        // for "not subscribed".
        if (c.returnText() == QMBRTwitterListClient::kSubscribed) s->m_subscribed = true;
        else if (c.returnText() == QMBRTwitterListClient::kNotSubscribed) s->m_subscribed = false;
    });
    if (client) client->listInfo(m_screenName, m_listId, defaults().stringForKey("userIdInt").value_or(""));
}

// The new state counts at once, without waiting for the server. The request has an empty callback,
// so its reply changes nothing here; the next appearance asks the server again.
void QMBRListTimelineViewController::subscribeToList() {
    // The user's choice stands; an answer to an earlier question must not turn it back.
    ++m_subscriptionGeneration;
    m_subscribed = true;
    if (auto client = QMBRListClientCallback::borrow({})) client->subscribeToList(m_screenName, m_listId);
}

void QMBRListTimelineViewController::unsubscribeToList() {
    // As in subscribeToList, raised first so that an answer still under way cannot set the state
    // back to subscribed.
    ++m_subscriptionGeneration;
    m_subscribed = false;
    if (auto client = QMBRListClientCallback::borrow({})) client->unsubscribeToList(m_screenName, m_listId);
}

// ---- Options ----

QMBRMenu QMBRListTimelineViewController::optionsMenu() {
    std::weak_ptr<QMBRListTimelineViewController> weak = selfList();
    // Wraps an action so that it runs only if the screen still exists. The menu can therefore
    // outlive the screen without keeping it alive.
    auto on = [weak](std::function<void(QMBRListTimelineViewController&)> fn) {
        return [weak, fn = std::move(fn)] {
            if (auto s = weak.lock()) fn(*s);
        };
    };
    QMBRMenu menu;
    menu.add("New tweet", on([weak](QMBRListTimelineViewController& s) {
            // Presents after kMenuDelay, not from within the menu's own handler. The weak pointer
            // is locked again because the screen may go away during the wait. m_delayed holds one
            // timer, shared with "Media Timeline", so a later choice replaces an earlier one.
            s.m_delayed = kit::RunLoop::main().after(kMenuDelay, [weak] {
                if (auto t = weak.lock()) CorvanaScreenFactory::present(*t, "compose.draft");
            });
        }))
        .add("Mark as read", on([](QMBRListTimelineViewController& s) {
                 auto t = s.timeline();
                 if (!t) return;
                 // The statuses are marked first; the redraw, the badge and the saved archive then
                 // all reflect the read state.
                 t->markAllAsRead();
                 s.reloadTable();
                 s.updateBadge();
                 t->saveArchiveInBackground();
             }))
        .add("Media Timeline", on([weak](QMBRListTimelineViewController& s) {
                 s.m_delayed = kit::RunLoop::main().after(kMenuDelay, [weak] {
                     auto t = weak.lock();
                     if (!t) return;
                     kit::Value::Dictionary params{{"title", kit::Value(t->m_listName)}};
                     // The grid receives this screen's own timeline object when there is one;
                     // otherwise the title is all it gets.
                     if (auto timeline = t->timeline()) params["timeline"] = kit::Value::object(timeline);
                     CorvanaScreenFactory::present(*t, "mediagrid", kit::Value(std::move(params)));
                 });
             }))
        .add("About this list", on([](QMBRListTimelineViewController& s) {
                 if (!s.m_list) return;  // opened from a link: there is no record to describe
                 auto info = QMBRListInfoViewController::init(s.m_list);
                 if (auto nav = s.navigationController()) nav->pushViewController(info, true);
             }));
    // The subscription entry says what choosing it does; before the server has answered whether the
    // account subscribes, it is there without a title and does nothing.
    std::function<void()> subscription;
    if (m_subscribed) {
        // The action is the opposite of the present state: true offers unsubscribing, false
        // subscribing. An empty m_subscribed leaves the function empty.
        subscription = *m_subscribed ? on([](QMBRListTimelineViewController& s) { s.unsubscribeToList(); })
                                     : on([](QMBRListTimelineViewController& s) { s.subscribeToList(); });
    }
    menu.add(subscriptionText(), std::move(subscription), kit::AlertActionStyle::Destructive);
    return menu;
}

// Builds the menu at the moment of the tap, so the subscription entry matches the latest answer. A
// menu already on screen does not change when a reply comes in.
std::shared_ptr<kit::AlertController> QMBRListTimelineViewController::saveButtonAction() {
    auto sheet = optionsMenu().sheet(kMenuTitle);
    // Gives the sheet an anchor for when it is shown as a popover.
    sheet->popoverPresentation().barButtonItem = m_optionsButton;
    m_menu = sheet;
    presentViewController(sheet, true);
    return sheet;
}

// Runs an entry by its title without showing the sheet, from a freshly built menu, so the same
// state decides what the subscription entry does.
void QMBRListTimelineViewController::menuChose(const std::string& title) { optionsMenu().choose(title); }

// ---- Read position ----

std::string QMBRListTimelineViewController::syncCollection() const {
    // An empty result means the list has no name at the sync service, and both getSync and
    // updateSync stop on it. A list with id "42" gives "lists.42".
    if (!m_list || m_list->list_id().empty()) return {};
    return "lists." + m_list->list_id();
}

void QMBRListTimelineViewController::getSync() {
    const std::string collection = syncCollection();
    // Syncing is off unless "syncType" is above zero.
    if (defaults().integerForKey("syncType") <= 0 || collection.empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>(5);
    if (!client) return;
    std::weak_ptr<QMBRListTimelineViewController> weak = selfList();
    client->setDelegate(std::make_shared<SyncCallback>([weak](QMBRExternalServicesClient& c) {
        auto s = weak.lock();
        auto t = s ? s->timeline() : nullptr;
        // An empty id or "0" is taken as no stored position, and the timeline's marker stays as it
        // is.
        if (!t || c.lastOtherId().empty() || c.lastOtherId() == "0") return;
        // The id has to be in the timeline before checkSyncStatus runs, since that call is what
        // acts on the new position.
        t->setRemoteSyncId(toInt64(c.lastOtherId()));
        s->setSyncUpdated(true);
        s->checkSyncStatus();
    }));
    client->tweetMarkerGetPositionForAnyTimeline(collection, QMBRAccount::sharedInstance().screenName());
}

void QMBRListTimelineViewController::updateSync() {
    const std::string collection = syncCollection();
    if (defaults().integerForKey("syncType") <= 0 || collection.empty()) return;
    auto t = timeline();
    if (!t) return;
    // Prefers the status at the scroll position and falls back to the newest one. If neither gives
    // an id, nothing is sent, so the stored position is not overwritten with an empty one.
    auto id = statusIdAtScrollPosition();
    if (!id) id = t->latestStatusId();
    if (!id || id->empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>(5);
    if (!client) return;
    // Nobody waits for the outcome of this upload, and a pooled client must not report it to a
    // delegate set for some other request.
    client->setDelegate(nullptr);
    client->tweetMarkerUpdatePositionForAnyTimeline(collection, *id, QMBRAccount::sharedInstance().screenName());
}

// Uploads the position and then moves the marker in the table to match it. The upload happens even
// if the timeline is busy; the marker is moved only when no request or other update is running.
void QMBRListTimelineViewController::updateSyncAndDisplay() {
    updateSync();
    auto t = timeline();
    if (!t || t->isClientActive() || t->isUpdating()) return;
    // Raised around the whole change to the rows and lowered at the end, so a second call in
    // between returns at the check above.
    t->setIsUpdating(true);
    // The id is read before removeSyncStatus changes the table, as the scroll position could point
    // at another status afterwards.
    auto id = statusIdAtScrollPosition();
    if (!id) id = t->latestStatusId();
    const int32_t previous = removeSyncStatus();
    if (id && !id->empty()) {
        // Both ids get the same value, so the timeline holds the remote position and the last
        // synced one as equal after this.
        t->setRemoteSyncId(toInt64(*id));
        t->setLastSyncId(toInt64(*id));
    }
    // Takes the value removeSyncStatus returned, so the two calls belong together and must stay in
    // this order.
    moveSyncStatus(previous);
    t->setIsUpdating(false);
}
