#include "net/QMBRTwitterStreamClientBase.h"

#include <utility>


#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/Reachability.h"
#include "model/QMBRMessage.h"
#include "model/QMBRReadingContext.h"
#include "kit/ui/Application.h"
#include "net/QMBRServiceHosts.h"

namespace {

bool userDefault(const char* key) { return kit::UserDefaults::standardUserDefaults().boolForKey(key); }

}  // namespace

QMBRTwitterStreamClientBase::~QMBRTwitterStreamClientBase() {
    if (m_stream) m_stream->cancel();
}

std::string QMBRTwitterStreamClientBase::streamURL() { return QMBRServiceHosts::streamBase() + "/1.1/user.json"; }

bool QMBRTwitterStreamClientBase::streamingAllowed() {
    if (!userDefault("useStreaming")) return false;
    switch (kit::Reachability::instance().currentReachabilityStatus()) {
        case kit::NetworkStatus::ReachableViaWiFi: return true;
        case kit::NetworkStatus::ReachableViaWWAN: return userDefault("streamingCell");
        case kit::NetworkStatus::NotReachable: return false;
    }
    return false;
}

void QMBRTwitterStreamClientBase::setIdleTimerDisabled(bool disabled) {
    if (!userDefault("preventScreenLock")) return;
    kit::Application::sharedApplication().setIdleTimerDisabled(disabled);
}

// ---- Start, close, reconnect ----

void QMBRTwitterStreamClientBase::startStream() {
    if (m_stream) closeStream();
    m_pendingReconnect.cancel();
    deliverPending();
    releaseHeld();
    reset();
    m_framer.clear();
    m_isSuspended = false;
    if (!userDefault("useStreaming")) return;
    setIdleTimerDisabled(true);

    auto& center = kit::NotificationCenter::defaultCenter();
    m_suspendObserver = center.addObserver(this, kSuspendNotification, [this](const kit::Notification&) { suspendStream(); });
    m_resumeObserver = center.addObserver(this, kResumeNotification, [this](const kit::Notification&) { resumeStream(); });

    if (!streamingAllowed()) {
        beginTimer();
        return;
    }
    reset();
    connect();
    if (m_stream) streamDidBegin();
    beginTimer();
}

void QMBRTwitterStreamClientBase::connect() {
    m_live = false;
    m_connectionFirstSequence = m_nextSequence;
    const std::string url = streamURL();
    // The stream carries the account's signature; it goes nowhere but the Twitter hosts. A refused
    // start stays unconnected and the watchdog tries again.
    if (!QMBRServiceHosts::mayCarryTwitterCredentials(url)) return;
    kit::UrlRequest request = makeRequest(url);
    request.timeoutSeconds = kRequestTimeout;
    request.method = kit::HttpMethod::Post;
    prepareWithRequest(request);

    // The callbacks hold the client weakly: its owner decides how long it lives, and the destructor
    // cancels the stream.
    std::weak_ptr<QMBRHttpClient> weak = weak_from_this();
    auto self = [weak]() { return std::static_pointer_cast<QMBRTwitterStreamClientBase>(weak.lock()); };
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [self](const kit::UrlResponse& r) {
        if (auto s = self()) s->didReceiveResponse(r);
    };
    callbacks.didReceiveData = [self](const std::string& chunk) {
        if (auto s = self()) s->didReceiveData(chunk);
    };
    callbacks.didComplete = [self](const std::optional<kit::UrlError>& e) {
        if (auto s = self()) s->didComplete(e);
    };
    m_stream = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_stream->start();
}

void QMBRTwitterStreamClientBase::closeStream() {
    deliverPending();
    releaseHeld();
    setIdleTimerDisabled(false);
    m_isSuspended = false;
    if (auto stream = std::exchange(m_stream, nullptr)) stream->cancel();
    m_pollCount = 0;
    m_pollCounter.invalidate();
    m_suspendObserver.cancel();
    m_resumeObserver.cancel();
    m_pendingReconnect.cancel();
}

bool QMBRTwitterStreamClientBase::isConnectionActive() const { return m_stream != nullptr; }

void QMBRTwitterStreamClientBase::reconnect() {
    if (!streamingAllowed()) return;
    startStream();
}

void QMBRTwitterStreamClientBase::scheduleReconnect(double seconds) {
    m_pendingReconnect = kit::RunLoop::main().after(seconds, [this] {
        m_pendingReconnect.detach();
        reconnect();
    });
}

void QMBRTwitterStreamClientBase::reset() {
    m_friends.reset();
    m_pollCount = 0;
    QMBROAuthClient::reset();
}

// ---- Watchdog ----

void QMBRTwitterStreamClientBase::beginTimer() {
    m_pollCounter.invalidate();
    m_pollCounter = kit::Timer::scheduled(kWatchdogInterval, true, [this] { checkStream(); });
}

void QMBRTwitterStreamClientBase::checkStream() {
    if (!m_receivedMessage) {
        closeStream();
        reconnect();
    }
    m_receivedMessage = false;
}

// ---- Suspend and resume ----

void QMBRTwitterStreamClientBase::suspendStream() {
    m_isSuspended = true;
    // What waits for its window is held with the rest: nothing reaches the list during a drag.
    m_deliveryCall.cancel();
    m_suspendedMessages.emplace(std::exchange(m_pending, {}));
}

void QMBRTwitterStreamClientBase::resumeStream() {
    m_isSuspended = false;
    releaseHeld();
}

void QMBRTwitterStreamClientBase::releaseHeld() {
    // The delegate may let the client go while it takes the records.
    auto keep = weak_from_this().lock();
    if (m_suspendedMessages && !m_suspendedMessages->empty()) {
        // Emptied as it goes out, so a second resume cannot deliver the same records again.
        Messages held = std::exchange(*m_suspendedMessages, {});
        streamDeliver(held);
    }
    postRemovals();
}

void QMBRTwitterStreamClientBase::holdOrDeliver(const std::shared_ptr<QMBRMessage>& message) {
    if (m_isSuspended && m_suspendedMessages) {
        m_suspendedMessages->push_back(message);
        return;
    }
    m_pending.push_back(message);
    scheduleDelivery();
}

void QMBRTwitterStreamClientBase::holdRemoval(const char* notification, const std::string& statusId) {
    m_removals.push_back({notification, statusId});
    // During a drag the deletions wait with the held records, for the same reason.
    if (!m_isSuspended) scheduleDelivery();
}

void QMBRTwitterStreamClientBase::scheduleDelivery() {
    if (m_deliveryCall) return;
    // The token is a member: a closed or destroyed client has no call left to run.
    m_deliveryCall = kit::RunLoop::main().after(kDeliveryWindow, [this] {
        m_deliveryCall.detach();
        deliverPending();
    });
}

void QMBRTwitterStreamClientBase::deliverPending() {
    m_deliveryCall.cancel();
    // The delegate may let the client go while it takes the records.
    auto keep = weak_from_this().lock();
    if (!m_pending.empty()) {
        const Messages batch = std::exchange(m_pending, {});
        streamDeliver(batch);
    }
    // Held records go out first, when the drag ends.
    if (!m_isSuspended) postRemovals();
}

void QMBRTwitterStreamClientBase::postRemovals() {
    auto& center = kit::NotificationCenter::defaultCenter();
    // Emptied first: an observer may close the stream, which hands over what waits.
    for (const auto& [notification, statusId] : std::exchange(m_removals, {}))
        center.post(notification, kit::Value(), kit::Value(kit::Value::Dictionary{{"statusId", kit::Value(statusId)}}));
}

// ---- Receiving ----

void QMBRTwitterStreamClientBase::didReceiveResponse(const kit::UrlResponse& response) {
    connectionDidReceiveResponse(response);
}

void QMBRTwitterStreamClientBase::didReceiveData(const std::string& chunk) {
    // An error page or anything but JSON is not the stream.
    if (m_statusCode != 200 || !m_contentTypeIsJson) return;
    m_receivedMessage = true;
    if (!std::exchange(m_live, true)) streamIsLive();
    std::vector<std::string> messages;
    bool restart = false;
    for (std::string& line : m_framer.push(chunk)) {
        if (!QMBRTwitterStreamReader::isKeepAlive(line)) {
            m_pollCount = 0;
            messages.push_back(std::move(line));
        } else if (++m_pollCount >= kKeepAliveLimit) {
            // Nothing but keep-alives for minutes: the stream has stalled behind them.
            restart = true;
            break;
        }
    }
    if (!messages.empty()) readLines(std::move(messages));
    if (restart) {
        closeStream();
        reconnect();
    }
}

void QMBRTwitterStreamClientBase::readLines(std::vector<std::string> lines) {
    const uint64_t sequence = m_nextSequence++;
    std::weak_ptr<QMBRHttpClient> weak = weak_from_this();
    // The worker gets the lines and what reading needs of the account and settings, as values taken
    // here on the main thread; it hands back fresh records, which from then on are the main thread's.
    kit::dispatch::async([weak, sequence, lines = std::move(lines), context = QMBRReadingContext::current(),
                          prepare = m_preparerMaker ? m_preparerMaker() : Preparer()] {
        std::vector<QMBRStreamItem> items;
        items.reserve(lines.size());
        for (const std::string& line : lines) {
            items.push_back(QMBRTwitterStreamReader::readLine(line, context));
            const QMBRStreamItem& item = items.back();
            if (prepare && item.kind == QMBRStreamItem::Kind::Message && item.message && !item.isDirectMessage)
                prepare(*item.message);
        }
        auto results = std::make_shared<std::vector<QMBRStreamItem>>(std::move(items));
        kit::dispatch::toMain([weak, sequence, results] {
            if (auto client = std::static_pointer_cast<QMBRTwitterStreamClientBase>(weak.lock()))
                client->applyResults(sequence, std::move(*results));
        });
    });
}

void QMBRTwitterStreamClientBase::applyResults(uint64_t sequence, std::vector<QMBRStreamItem> items) {
    m_readAhead.emplace(sequence, std::move(items));
    // The client stays alive through the delegate calls below even if its owner lets it go.
    auto keep = shared_from_this();
    for (auto next = m_readAhead.find(m_nextToApply); next != m_readAhead.end(); next = m_readAhead.find(m_nextToApply)) {
        const uint64_t pieceSequence = next->first;
        std::vector<QMBRStreamItem> ready = std::move(next->second);
        m_readAhead.erase(next);
        ++m_nextToApply;
        // A notice of an earlier connection's end says nothing about the one open now.
        const bool current = pieceSequence >= m_connectionFirstSequence;
        for (QMBRStreamItem& item : ready) apply(item, current);
    }
}

void QMBRTwitterStreamClientBase::apply(QMBRStreamItem& item, bool ofCurrentConnection) {
    using Kind = QMBRStreamItem::Kind;
    // A deletion waits with the records of its window and goes out after them: a busy stream deletes
    // every few tweets, and handing the window over at each deletion made the list paint far more.
    // During a drag it waits with the held records, which may hold the tweet it deletes.
    const bool removal = item.kind == Kind::RemoveTweet || item.kind == Kind::RemoveDM;
    if (item.kind != Kind::Message && item.kind != Kind::Ignored && !removal) deliverPending();
    switch (item.kind) {
        case Kind::Ignored: break;
        case Kind::Friends: m_friends = std::move(item.friends); break;
        case Kind::Follow:
            if (m_friends) m_friends->push_back(item.followId);
            break;
        case Kind::RemoveTweet: holdRemoval(kRemoveTweetNotification, item.id); break;
        case Kind::RemoveDM: holdRemoval(kRemoveDMNotification, item.id); break;
        case Kind::Message:
            if (item.isDirectMessage) streamWillDeliverDirectMessage(item.message);
            holdOrDeliver(item.message);
            break;
        case Kind::Unreadable: streamUnreadableMessage(); break;
        case Kind::Disconnect:
            // The service closes the connection after saying so; it is over from here, as if the
            // reply had ended.
            if (m_stream && ofCurrentConnection) didComplete(std::nullopt);
            break;
    }
}

void QMBRTwitterStreamClientBase::didComplete(const std::optional<kit::UrlError>& error) {
    const int32_t status = m_statusCode;
    streamDidEnd(status, error);
}
