// The application delegate's read-position sync (the positions of home, mentions and messages kept
// with the sync service), the reset of every timeline after an account switch, and the few requests
// the delegate sends itself.
#include "app/CorvanaAppDelegate.h"

#include <algorithm>
#include <charconv>

#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccount.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRTwitterClient.h"

namespace {

// Zero or less turns sync off, 2 uploads with one request per timeline, and other positive values
// upload all three positions in a single request.
int64_t syncType() { return kit::UserDefaults::standardUserDefaults().integerForKey("syncType"); }

std::string currentScreenName() { return QMBRAccount::sharedInstance().screenName(); }

using Sections = std::initializer_list<std::shared_ptr<CorvanaTimelineSection>>;

// Passes a null screen on as a null timeline, so a caller can hand over the result of an expired
// weak pointer and test once.
std::shared_ptr<QMBRTimeline> timelineOf(const std::shared_ptr<CorvanaTimelineSection>& screen) {
    return screen ? screen->timeline() : nullptr;
}

// The row at the screen's scroll position, else the newest row, else "0" (no position: the
// service's own word for it, so the other positions sent alongside are not shifted).
std::string positionOf(const std::shared_ptr<CorvanaTimelineSection>& screen, bool useScrollPosition) {
    if (!screen) return "0";
    if (useScrollPosition) {
        if (auto id = screen->statusIdAtScrollPosition(); id && !id->empty()) return *id;
    }
    auto timeline = screen->timeline();
    auto newest = timeline ? timeline->latestStatusId() : std::nullopt;
    return newest && !newest->empty() ? *newest : "0";
}

// Accepts only a whole positive number that fits 64 bits: "123" gives 123, while "", "0", "-5" and
// an overflowing value give nothing. The check on end is needed because from_chars stops at the
// first foreign character and would read "12a" as 12.
std::optional<int64_t> positionId(const std::string& id) {
    if (id.empty() || id == "0") return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (ec != std::errc() || end != id.data() + id.size() || value <= 0) return std::nullopt;
    return value;
}

}  // namespace

// Asks for the three stored positions; the answer comes back later through
// externalServicesClientSucceeded or externalServicesClientFailed, because this object is set as
// the client's delegate. With sync off or no idle client it returns without a retry.
void CorvanaAppDelegate::getSync() {
    if (syncType() <= 0) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>();
    if (!client) return;
    client->setDelegate(shared_from_this());
    // The flags are cleared only once a client is at hand, so an attempt that finds none leaves
    // the screens as they were.
    for (const auto& screen : Sections{m_home.lock(), m_mentions.lock(), m_inbox.lock()}) {
        if (screen) screen->setSyncUpdated(false);
    }
    client->tweetMarkerGetPositionForTimeline("timeline,mentions,messages", currentScreenName());
}

// Hands each returned id to its screen. An unusable id or a vanished screen skips that entry
// alone, so one missing position does not hold back the others.
void CorvanaAppDelegate::externalServicesClientSucceeded(QMBRExternalServicesClient& client) {
    endBackgroundUploadTask();
    const std::pair<std::string, std::shared_ptr<CorvanaTimelineSection>> positions[] = {
        {client.lastHomeId(), m_home.lock()}, {client.lastStatusId(), m_mentions.lock()}, {client.lastDMId(), m_inbox.lock()}};
    for (const auto& [id, screen] : positions) {
        const auto value = positionId(id);
        if (!value || !screen) continue;
        if (auto timeline = screen->timeline()) timeline->setRemoteSyncId(*value);
        // The remote id and the sync state are all in place before checkSyncStatus is called, so
        // the check starts from the new position and a count of zero.
        screen->setSyncUpdated(true);
        screen->setSyncCheckCount(0);
        screen->setHasScrolledToMarker(false);
        screen->checkSyncStatus();
    }
}

void CorvanaAppDelegate::externalServicesClientFailed(QMBRExternalServicesClient&) { endBackgroundUploadTask(); }

// Uploads where the user is now, then polls until the requests are over. The upload clients report
// to nobody, so the timer, not a callback, is what ends the background task here.
void CorvanaAppDelegate::updateSync() {
    const int64_t type = syncType();
    if (type <= 0) return;
    auto& pool = QMBRHttpClientPool::sharedInstance();
    const std::string me = currentScreenName();
    const std::string home = positionOf(m_home.lock(), true);
    const std::string mentions = positionOf(m_mentions.lock(), true);
    if (type == 2) {
        // One request per timeline, each on its own client: a client runs one request at a time.
        for (const auto& [collection, id] : {std::pair{"timeline", home}, std::pair{"mentions", mentions}}) {
            auto client = pool.idleClientWithType<QMBRExternalServicesClient>();
            if (!client) return;
            // Without a delegate, the result of an upload cannot arrive in
            // externalServicesClientSucceeded, which would take it for downloaded positions.
            client->setDelegate(nullptr);
            client->tweetMarkerUpdatePositionForAnyTimeline(collection, id, me);
        }
    } else {
        auto client = pool.idleClientWithType<QMBRExternalServicesClient>();
        if (!client) return;
        client->setDelegate(nullptr);
        // The ids must follow the order of the names. With home at "120", mentions at "95" and no
        // inbox, the text sent is "120,95,0". Messages pass false and so use the newest row, not
        // the scroll position.
        client->tweetMarkerUpdatePosition("timeline,mentions,messages",
                                          home + "," + mentions + "," + positionOf(m_inbox.lock(), false), me);
    }
    // The repeating timer holds only a weak pointer, so it neither keeps the delegate alive nor
    // touches it after its end.
    std::weak_ptr<CorvanaAppDelegate> weak = weak_from_this();
    m_checkBackgroundTimer = kit::Timer::scheduled(kCheckBackgroundInterval, true, [weak] {
        if (auto self = weak.lock()) self->checkBackground();
    });
}

// Counts all active clients of this type, so a download started by getSync also delays the end of
// the task. Once none is left, the timer stops itself.
void CorvanaAppDelegate::checkBackground() {
    if (QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRExternalServicesClient::kPoolType) > 0) return;
    endBackgroundUploadTask();
    m_checkBackgroundTimer.invalidate();
}

// Reached from both answer handlers and from checkBackground, so it may run more than once for the
// same task.
void CorvanaAppDelegate::endBackgroundUploadTask() { m_bti.reset(); }

void CorvanaAppDelegate::resetTimelines() {
    // Read before the stream is dropped, since the restart further down depends on knowing that
    // one was running.
    const bool wasStreaming = static_cast<bool>(m_streamClient);
    closeAndDropStream();
    for (const auto& screen : Sections{m_mentions.lock(), m_inbox.lock(), m_sent.lock(), m_conversations.lock(), m_likes.lock(), m_home.lock(),
                                       m_lists.lock()}) {
        if (screen) screen->resetTimeline();
    }
    if (auto stacked = m_stacked.lock()) stacked->insertStatuses();
    for (const auto& screen : Sections{m_mentions.lock(), m_inbox.lock(), m_sent.lock()}) {
        if (auto timeline = timelineOf(screen)) timeline->prefetch();
    }
    if (m_resetAccounts) m_resetAccounts();
    if (wasStreaming && networkAllowsStreaming()) startNewStream();
    // Runs after the resets, so that saved and remote positions are applied to the new account's
    // timelines and not wiped with the old ones.
    getPositions();
    getSync();
}

// Stops at the first timeline with an active client. Screens that are gone count as idle, and the
// conversations and lists screens are not consulted.
bool CorvanaAppDelegate::areTimelinesActive() const {
    for (const auto& screen : Sections{m_mentions.lock(), m_inbox.lock(), m_sent.lock(), m_likes.lock(), m_home.lock()}) {
        if (auto timeline = timelineOf(screen); timeline && timeline->isClientActive()) return true;
    }
    return false;
}

void CorvanaAppDelegate::getPositions() {
    if (auto home = m_home.lock()) home->checkSavedPosition();
    if (auto mentions = m_mentions.lock()) mentions->checkSavedPosition();
}

void CorvanaAppDelegate::updatePositions() {
    if (auto home = m_home.lock()) home->updateLocalPosition();
    if (auto mentions = m_mentions.lock()) mentions->updateLocalPosition();
}

// Builds the body from the inside out, moving each dictionary into the next. For recipient 42 and
// the text "hi" it is {"event": {"type": "message_create", "message_create": {"target":
// {"recipient_id": "42"}, "message_data": {"text": "hi"}}}}; the id travels as a string.
void CorvanaAppDelegate::sendDm(int64_t recipientId, const std::string& accountId, const std::string& text) {
    kit::Value::Dictionary target{{"recipient_id", kit::Value(std::to_string(recipientId))}};
    kit::Value::Dictionary messageData{{"text", kit::Value(text)}};
    kit::Value::Dictionary create{{"target", kit::Value(std::move(target))},
                                  {"message_data", kit::Value(std::move(messageData))}};
    kit::Value::Dictionary event{{"type", kit::Value("message_create")}, {"message_create", kit::Value(std::move(create))}};
    kit::Value body(kit::Value::Dictionary{{"event", kit::Value(std::move(event))}});
    // A quick reply's message reports nothing, whatever the service answers.
    QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) {
            // The function borrows accountId and body by reference, so it has to run before send
            // returns.
            client.setUserId(accountId);
            client.postDM(body);
        },
        {});
}

void CorvanaAppDelegate::refreshTimelines() {
    for (const auto& screen : Sections{m_mentions.lock(), m_home.lock(), m_conversations.lock()}) {
        if (screen) screen->refreshByPullDown();
    }
}

// Works on the timelines directly and starts no fetch, unlike resetTimelines, which goes through
// the screens and prefetches afterwards.
void CorvanaAppDelegate::resetAllTimelinesAndCache() {
    for (const auto& screen : Sections{m_mentions.lock(), m_inbox.lock(), m_sent.lock(), m_home.lock(), m_likes.lock()}) {
        if (auto timeline = timelineOf(screen)) timeline->clearAndRemoveCache();
    }
}

// Chooses the toasts by kind and lets start issue the actual call. The callbacks hold the delegate
// weakly, so an answer that outlives it shows nothing.
bool CorvanaAppDelegate::sendOwnRequest(OwnRequest kind, const std::function<void(QMBRTwitterClient&)>& start) {
    std::weak_ptr<CorvanaAppDelegate> weak = weak_from_this();
    QMBRRequestCallbacks callbacks;
    if (kind == OwnRequest::Retweet) {
        callbacks.messages = [weak](const auto&) {
            if (auto self = weak.lock()) self->showSuccess("Retweet", std::string("Retweet successful"));
        };
        // A refusal the client has already told the user of; a retweet that never got an answer is
        // told here.
        callbacks.failed = [weak](const QMBRRequestFailure& failure) {
            if (failure.status != 0) return;
            if (auto self = weak.lock()) self->showError("Retweet", "There was a problem retweeting");
        };
    } else {
        // A like sets no failed callback, so no error toast is raised from here.
        callbacks.messages = [weak](const auto&) {
            if (auto self = weak.lock()) self->showSuccess("Like", std::string("Like status change succeeded"));
        };
    }
    return QMBRClientRequest::send<QMBRTwitterClient>(weak_from_this(), start, std::move(callbacks));
}
