// The application delegate through the platform's lifecycle: the observers it keeps while active,
// what it saves on the way into the background, what it refreshes coming back, the background
// fetch, and the rebuild of the whole interface.
#include "app/CorvanaAppDelegate.h"

#include "kit/foundation/DateFormat.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/Reachability.h"
#include "kit/ui/Application.h"
#include "model/QMBRCacheCleaner.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRFilter.h"
#include "model/QMBRPosition.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

using Sections = std::initializer_list<std::shared_ptr<CorvanaTimelineSection>>;

std::shared_ptr<QMBRTimeline> timelineOf(const std::shared_ptr<CorvanaTimelineSection>& screen) {
    return screen ? screen->timeline() : nullptr;
}

// An expired section locks to null, which the other overload turns into a null timeline, so
// callers need a single check for a missing screen and a missing timeline alike.
std::shared_ptr<QMBRTimeline> timelineOf(const std::weak_ptr<CorvanaTimelineSection>& section) {
    return timelineOf(section.lock());
}

std::string statusIdOf(const kit::Notification& n) { return n.userInfo["statusId"].toString(); }

// The file the sent-tweets screen keeps its rows in, for the current account.
std::string sentTweetsArchiveName() {
    // Account row "1" keeps the plain name sents.plist. Another row, say "7", gets sents_7.plist,
    // so accounts do not share an archive.
    const std::string account = QMBRCurrentAccount::rowIdText();
    return account == "1" ? "sents.plist" : "sents_" + account + ".plist";
}

}  // namespace

// What one background fetch watches: the two timelines it asked, as they were before.
struct CorvanaAppDelegate::BackgroundFetch {
    // The weak pointer lets a rebuild release the timeline during a fetch; such an entry is then
    // skipped, both when looking for running clients and when counting new rows.
    struct Watched {
        std::weak_ptr<QMBRTimeline> timeline;
        std::optional<std::string> newestBefore;
        int32_t countBefore = 0;
    };
    std::function<void(FetchResult)> completion;
    std::vector<Watched> watched;
    // The value of m_suppressedErrors when the fetch began. Only a rise above it counts as a
    // failure of this fetch.
    int64_t errorsBefore = 0;
    kit::Token timeout;
    kit::Token idleObserver;
};

// Registers the handlers that work only while the application is active.
// applicationWillResignActive undoes this, so an observer added here must be released there too.
void CorvanaAppDelegate::observeWhileActive() {
    auto& center = kit::NotificationCenter::defaultCenter();
    std::weak_ptr<CorvanaAppDelegate> weak = weak_from_this();
    // Wraps a member function as a callback holding only a weak reference. The delegate stores the
    // observer tokens itself, and the locked pointer keeps it alive until the handler returns.
    auto bind = [weak](void (CorvanaAppDelegate::*handler)(const kit::Notification&)) {
        return [weak, handler](const kit::Notification& n) {
            if (auto self = weak.lock()) ((*self).*handler)(n);
        };
    };
    // Emptied before being refilled, so that calling this again without a resign in between does
    // not pile up a second set of tokens.
    m_activeObservers.clear();
    m_activeObservers.push_back(center.addObserver(this, "themeChanged", bind(&CorvanaAppDelegate::themeChanged)));
    m_activeObservers.push_back(center.addObserver(this, "removeFavourite", bind(&CorvanaAppDelegate::removeFav)));
    m_activeObservers.push_back(center.addObserver(this, "removeTweet", bind(&CorvanaAppDelegate::removeTweet)));
    m_activeObservers.push_back(center.addObserver(this, "removeDM", bind(&CorvanaAppDelegate::removeDM)));
    m_activeObservers.push_back(center.addObserver(this, "blockUser", bind(&CorvanaAppDelegate::blockUser)));
    m_activeObservers.push_back(center.addObserver(this, "addFilter", bind(&CorvanaAppDelegate::addFilter)));
    m_activeObservers.push_back(center.addObserver(this, "memoryWarning", bind(&CorvanaAppDelegate::memoryWarning)));
    m_reachabilityObserver = center.addObserver(this, kit::kReachabilityChangedNotification,
                                                bind(&CorvanaAppDelegate::reachabilityChanged));
    m_streamingObserver = center.addObserver(this, "streamingChanged", bind(&CorvanaAppDelegate::streamingChanged));
}

void CorvanaAppDelegate::applicationWillResignActive() {
    m_applicationActive = false;
    // Closed but kept: coming back restarts the same client.
    if (m_streamClient) m_streamClient->closeStreamWithoutNotification(true);
    // Records that there was a client to pause. applicationDidBecomeActive restarts the stream
    // only when this is set, which keeps a plain activation from starting a client that was not
    // closed here.
    m_streamPausedByResign = static_cast<bool>(m_streamClient);
    m_activeObservers.clear();
    m_reachabilityObserver.cancel();
    m_streamingObserver.cancel();
}

// Also called by startup, between dropping the old stream and setting up the new one. It therefore
// must cope with having no stream client.
void CorvanaAppDelegate::applicationDidBecomeActive() {
    m_applicationActive = true;
    observeWhileActive();
    // A desktop window loses and regains the focus without ever going to the background, so the
    // stream closed on resigning is restarted here rather than only on entering the foreground.
    if (m_streamPausedByResign && m_streamClient) m_streamClient->startStream();
    m_streamPausedByResign = false;
}

// Acts only on a change of state: a second "active" in a row finds m_applicationActive already
// true and does nothing, so observers and stream are not handled twice.
void CorvanaAppDelegate::windowActiveChanged(bool active) {
    if (active && !m_applicationActive) {
        applicationDidBecomeActive();
    } else if (!active && m_applicationActive) {
        applicationWillResignActive();
    }
}

// Scroll positions are recorded first, while the screens can still be asked for them, and before
// updateSync runs. A section that no longer exists leaves its stored position untouched.
void CorvanaAppDelegate::applicationDidEnterBackground() {
    auto& positions = QMBRPosition::instance();
    if (auto home = m_home.lock()) {
        positions.setPositionForTimeline("QMBRHomeTimelineViewController", home->statusIdAtScrollPosition());
    }
    if (auto mentions = m_mentions.lock()) {
        positions.setPositionForTimeline("QMBRMentionsViewController", mentions->statusIdAtScrollPosition());
    }
    defaults().synchronize();
    m_wasBackgrounded = false;
    QMBRCacheCleaner::sharedCacheCleaner().shutdown();
    if (defaults().integerForKey("syncType") >= 1) {
        m_bti = m_nextTaskId++;
        updateSync();
    }
}

// Brings the interface up to date in a fixed order: theme, refresh, stream, compose, sync, mutes,
// then layout. Each lifecycle hook is optional and is tested before it is called.
void CorvanaAppDelegate::applicationWillEnterForeground() {
    m_backgroundTask.reset();
    m_wasBackgrounded = true;
    endBackgroundUploadTask();
    kit::Application::sharedApplication().setApplicationIconBadgeNumber(0);
    // Must come before the refresh and the stream restart. A changed theme rebuilds the interface
    // and replaces the home and mentions screens, and the steps below then reach the new ones
    // instead of those about to be dropped.
    applyForegroundTheme();
    // Zero or a negative value means refresh on waking; a positive one turns it off. createViews
    // applies the same test.
    if (defaults().integerForKey("refreshWake") <= 0) {
        for (const auto& screen : Sections{m_mentions.lock(), m_home.lock(), m_inbox.lock()}) {
            if (auto timeline = timelineOf(screen)) timeline->prefetch();
        }
    }
    if (m_streamClient) m_streamClient->startStream();
    // Cleared because the stream was just started; otherwise the activation that follows would
    // start the same client a second time.
    m_streamPausedByResign = false;
    if (defaults().boolForKey("openInCompose") && m_lifecycleHooks.openCompose) m_lifecycleHooks.openCompose();
    getSync();
    if (m_lifecycleHooks.updateMutesFromTwitter) m_lifecycleHooks.updateMutesFromTwitter();
    if (m_lifecycleHooks.fullScreenWidth) {
        const double width = m_lifecycleHooks.fullScreenWidth();
        const bool compact = m_lifecycleHooks.showTabBar && m_lifecycleHooks.showTabBar();
        // Switches only when layout and width disagree. At 320 with the side bar showing it goes
        // small; at 768 with the tab bar showing it goes big; at 320 with the tab bar already
        // showing nothing moves. Without a showTabBar hook the layout counts as not compact.
        if (width == 320 && !compact) {
            if (m_lifecycleHooks.windowSmall) m_lifecycleHooks.windowSmall();
        } else if (width > 320 && compact) {
            if (m_lifecycleHooks.windowBig) m_lifecycleHooks.windowBig();
        }
    }
    m_wasBackgrounded = false;
}

// Picks the theme for this moment and returns true only if it differed from the one in use, in
// which case the whole interface has been rebuilt by the time it returns.
bool CorvanaAppDelegate::applyForegroundTheme() {
    auto& d = defaults();
    const int64_t day = d.integerForKey("uiTheme");
    const int64_t night = d.integerForKey("uiNightTheme");
    const int64_t inUse = d.integerForKey("uiThemeUse");
    int64_t wanted = inUse;
    if (night <= 0) {
        wanted = day;
    } else if (d.integerForKey("nightActivation") == 1) {
        // With no brightness hook the screen counts as fully bright, which gives the day theme.
        // Exactly 0.5 already counts as dark.
        const double brightness = m_lifecycleHooks.screenBrightness ? m_lifecycleHooks.screenBrightness() : 1.0;
        wanted = brightness <= 0.5 ? night : day;
    } else {
        const int32_t hour = kit::calendar::components(kit::Date::now()).hour;
        // Night covers 21:00 to 05:59: hours 21 and 5 give the night theme, 20 and 6 the day
        // theme. launchTheme draws the same line, and the two must stay in step or the theme would
        // flip on the first return to the front.
        wanted = (hour <= 5 || hour >= 21) ? night : day;
    }
    // Leaving here matters for more than speed: going on would rebuild the sections and lose
    // whatever was open in them.
    if (wanted == inUse) return false;
    d.setInteger(wanted, "uiThemeUse");
    d.synchronize();
    QMBRConfiguration::instance().reload();
    QMBRColors::instance().setupColors();
    changeTimelineTheme();
    resetUI();
    return true;
}

void CorvanaAppDelegate::applicationWillTerminate() {
    for (const auto& screen : Sections{m_home.lock(), m_mentions.lock(), m_inbox.lock(), m_sent.lock()}) {
        if (auto timeline = timelineOf(screen)) timeline->disactivate();
    }
    QMBRCacheCleaner::sharedCacheCleaner().shutdown();
    if (auto timeline = timelineOf(m_likes)) timeline->disactivate();
    if (m_lifecycleHooks.backupComposeText) m_lifecycleHooks.backupComposeText();
}

// Asks home and mentions for their first page and returns at once. The completion is called later
// by finishBackgroundFetch, when no watched timeline has a running client or when the wait runs
// out. Without a network it is called immediately with Failed.
void CorvanaAppDelegate::applicationPerformFetchWithCompletionHandler(std::function<void(FetchResult)> completion) {
    const bool reachable = m_wifiReach ? m_wifiReach->isReachable() : kit::Reachability::instance().isReachable();
    if (!reachable) {
        if (completion) completion(FetchResult::Failed);
        return;
    }
    // A fetch the platform starts again before the last one reported reports now.
    if (m_fetch) finishBackgroundFetch(false);
    m_backgroundTask = m_nextTaskId++;
    auto fetch = std::make_shared<BackgroundFetch>();
    fetch->completion = std::move(completion);
    // Taken before the requests go out, so an error they cause shows as a rise.
    fetch->errorsBefore = m_suppressedErrors;
    for (const auto& screen : Sections{m_home.lock(), m_mentions.lock()}) {
        auto timeline = timelineOf(screen);
        // A timeline already loading is neither asked again nor watched, so rows it brings in do
        // not affect the result.
        if (!timeline || timeline->isClientActive()) continue;
        // The newest id and the count are captured before the request; taken afterwards, they
        // could already include the new rows.
        fetch->watched.push_back(BackgroundFetch::Watched{timeline, timeline->latestStatusId(), timeline->count()});
        timeline->getTimelineWithPage(0, false);
    }
    m_fetch = fetch;
    std::weak_ptr<CorvanaAppDelegate> weak = weak_from_this();
    std::weak_ptr<BackgroundFetch> weakFetch = fetch;
    // Each client that comes back may have been the last one running; look on the next turn, once
    // the timeline has taken in what it brought.
    auto check = [weak, weakFetch] {
        auto self = weak.lock();
        auto current = weakFetch.lock();
        // A check left over from an earlier fetch finds a different m_fetch, or none, and must not
        // end the current one.
        if (!self || !current || self->m_fetch != current) return;
        for (const auto& w : current->watched) {
            if (auto t = w.timeline.lock(); t && t->isClientActive()) return;
        }
        self->finishBackgroundFetch(false);
    };
    // The callbacks hold the fetch weakly, since the fetch owns their tokens and a strong
    // reference would form a cycle.
    fetch->idleObserver = QMBRHttpClientPool::sharedInstance().addIdleClientObserver(
        fetch.get(), [check] { kit::RunLoop::main().post(check); });
    fetch->timeout = kit::RunLoop::main().after(kBackgroundFetchWait, [weak, weakFetch] {
        auto self = weak.lock();
        auto current = weakFetch.lock();
        if (self && current && self->m_fetch == current) self->finishBackgroundFetch(true);
    });
    // Covers the case where no client was started, for which no idle notice need come. With
    // nothing watched, the fetch ends on the next turn instead of waiting for the timeout.
    kit::RunLoop::main().post(check);
}

void CorvanaAppDelegate::finishBackgroundFetch(bool timedOut) {
    // Moving the fetch out first leaves m_fetch null, so a repeated call returns at the next line
    // and the completion runs once, even if it starts another fetch itself.
    auto fetch = std::move(m_fetch);
    if (!fetch) return;
    fetch->timeout.cancel();
    fetch->idleObserver.cancel();
    bool newRows = false;
    for (const auto& w : fetch->watched) {
        auto t = w.timeline.lock();
        if (!t) continue;
        // Either sign is enough. Going from 40 rows to 43 is new data; so is staying at 40 while
        // the newest id changes, as when old rows drop off the end. A timeline with no newest id
        // and no growth is not.
        if (t->count() > w.countBefore || (t->latestStatusId() && t->latestStatusId() != w.newestBefore)) newRows = true;
    }
    FetchResult result = FetchResult::NoData;
    // New rows outweigh trouble: if home brought tweets while mentions timed out, the result is
    // still NewData. Failed needs a timeout or a new suppressed error with no rows gained.
    if (newRows) {
        result = FetchResult::NewData;
    } else if (timedOut || m_suppressedErrors > fetch->errorsBefore) {
        result = FetchResult::Failed;
    }
    if (fetch->completion) fetch->completion(result);
}

// ---- Notification handlers ----

void CorvanaAppDelegate::themeChanged(const kit::Notification&) { changeTimelineTheme(); }

void CorvanaAppDelegate::removeFav(const kit::Notification& n) {
    auto likes = m_likes.lock();
    if (!likes && m_likesMaker) {
        // m_likes is only a weak reference, so m_likesMade has to own the screen made here, or it
        // would be gone once this handler returned.
        m_likesMade = m_likesMaker();
        m_likes = m_likesMade;
        likes = m_likesMade;
    }
    if (likes) likes->removeStatus(statusIdOf(n));
}

void CorvanaAppDelegate::removeTweet(const kit::Notification& n) {
    const std::string id = statusIdOf(n);
    // The sent-tweets archive loses the tweet even when its screen was never opened.
    if (auto sents = QMBRTimeline::initWithDelegate({}, sentTweetsArchiveName())) {
        bool removed = false;
        // Searched afresh after each removal because the indexes shift: with the id at rows 2 and
        // 5, removing row 2 moves the other to row 4. A negative index ends the loop.
        for (int32_t i = sents->indexFromStatusId(id); i >= 0; i = sents->indexFromStatusId(id)) {
            sents->removeAtIndex(i);
            removed = true;
        }
        // The archive is written back only when a row was actually removed.
        if (removed) {
            sents->setUpdated(true);
            sents->saveArchive();
        }
    }
    if (auto home = m_home.lock()) home->removeStatus(id);
    if (auto mentions = m_mentions.lock()) mentions->removeStatus(id);
    // Comes last, once home and mentions have dropped the tweet.
    if (auto stacked = m_stacked.lock()) stacked->insertStatuses();
}

void CorvanaAppDelegate::removeDM(const kit::Notification& n) {
    const std::string id = statusIdOf(n);
    if (auto inbox = m_inbox.lock()) inbox->removeStatus(id);
    if (auto sent = m_sent.lock()) sent->removeStatus(id);
    if (auto conversations = m_conversations.lock()) conversations->insertStatuses();
}

void CorvanaAppDelegate::blockUser(const kit::Notification& n) {
    const std::string name = n.userInfo["screenName"].toString();
    if (auto home = m_home.lock()) home->removeStatusesForUser(name);
    if (auto mentions = m_mentions.lock()) mentions->removeStatusesForUser(name);
}

void CorvanaAppDelegate::addFilter(const kit::Notification& n) {
    auto filter = n.userInfo["filter"].getObject<QMBRFilter>();
    // A notification without a usable filter object is ignored.
    if (!filter) return;
    if (auto home = m_home.lock()) home->removeTweetsMatchingFilter(filter);
    if (auto mentions = m_mentions.lock()) mentions->removeTweetsMatchingFilter(filter);
}

void CorvanaAppDelegate::memoryWarning(const kit::Notification&) { rebuildInterface(false); }

void CorvanaAppDelegate::changeTimelineTheme() {
    for (const auto& screen : Sections{m_home.lock(), m_mentions.lock(), m_conversations.lock(), m_stacked.lock(), m_likes.lock()}) {
        if (screen) {
            // Set before reloadTable, so the flag is already up when the table asks for its rows
            // again.
            screen->setResetCells(true);
            screen->reloadTable();
        }
    }
    // The stacked screen is left out here although its rows were reset above; the lists screen
    // below only has its table reloaded.
    for (const auto& screen : Sections{m_home.lock(), m_mentions.lock(), m_conversations.lock(), m_likes.lock()}) {
        if (screen) screen->setSearchBarColor();
    }
    if (auto lists = m_lists.lock()) lists->reloadTable();
}

// Colours are set up before the rebuild because createViews styles the navigation and tab bars
// from QMBRColors as it makes them.
void CorvanaAppDelegate::resetUI() {
    defaults().synchronize();
    QMBRConfiguration::instance().reload();
    QMBRColors::instance().setupColors();
    rebuildInterface(true);
}

// Replaces the stream and the sections, while the interface builder keeps the window and drawer.
// With dropSideBar the builder lets go of the old side bar before making the new views.
void CorvanaAppDelegate::rebuildInterface(bool dropSideBar) {
    defaults().synchronize();
    closeAndDropStream();
    setupStreaming();
    // Cleared so that the old screens cannot be mistaken for new ones below: if no builder is set,
    // both stay empty and the loop skips them.
    m_home.reset();
    m_mentions.reset();
    if (m_interfaceBuilder) m_interfaceBuilder(dropSideBar);
    for (const auto& screen : Sections{m_home.lock(), m_mentions.lock()}) {
        if (!screen) continue;
        // The sync id and the scrolled-to-marker flag are reset before sync and positions are
        // fetched, so the new screens start without a marker counted as already reached.
        if (auto timeline = screen->timeline()) timeline->setRemoteSyncId(0);
        screen->setHasScrolledToMarker(false);
    }
    getSync();
    getPositions();
}
