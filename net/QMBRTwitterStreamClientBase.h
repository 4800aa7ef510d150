#pragma once
// What the two user-stream clients share: one long-lived, signed POST to the Twitter user stream,
// kept open while streaming is on and the network allows it; a watchdog for silence; keep-alive
// counting; holding deliveries while the interface asks ("streamSuspend" / "streamResume"); and the
// reading of the stream on the background pool with its results applied on the main thread in the
// order the stream sent them.
//
// The two clients differ in how a connection's end is judged and in what they tell their delegates;
// they supply those parts.
//
// Main thread only: every field, the framing and the delivery. The background reading gets complete
// lines and a QMBRReadingContext as values and hands back read items; it touches nothing of the client.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Token.h"
#include "net/QMBROAuthClient.h"
#include "net/QMBRTwitterStreamReader.h"

class QMBRMessage;

class QMBRTwitterStreamClientBase : public QMBROAuthClient {
public:
    using Messages = std::vector<std::shared_ptr<QMBRMessage>>;

    static constexpr double kRequestTimeout = 120;    // idle limit of the stream's request
    static constexpr double kWatchdogInterval = 90;   // a tick with nothing received restarts
    static constexpr double kReconnectAfterEnd = 60;  // after an end with an error status
    static constexpr double kReconnectAfterFailure = 10;  // after a cut, or an end the service chose
    static constexpr int32_t kKeepAliveLimit = 10;  // keep-alives in a row that restart the stream
    // Tweets and direct messages that arrive close together reach the delegate in one delivery, at
    // most this long after the first of them: every delivery costs the owner a merge and a redraw
    // of its list, so a busy stream costs one of those per window rather than one per tweet.
    static constexpr double kDeliveryWindow = 0.5;

    static constexpr const char* kSuspendNotification = "streamSuspend";
    static constexpr const char* kResumeNotification = "streamResume";
    static constexpr const char* kRemoveTweetNotification = "removeTweet";
    static constexpr const char* kRemoveDMNotification = "removeDM";

    ~QMBRTwitterStreamClientBase() override;

    // The stream's address: the user-stream host (deployment "twitter.streamBase") + "/1.1/user.json".
    static std::string streamURL();
    // User default "useStreaming" on, and Wi-Fi, or the cellular network with "streamingCell" on.
    static bool streamingAllowed();

    // Opens the stream when "useStreaming" is on: connects when the network allows, else only
    // starts the watchdog, which tries again at its first tick. Closes an open stream first.
    void startStream();
    // Closes everything: connection, watchdog, suspend/resume registration, a pending reconnect.
    // Tells the delegate nothing.
    void closeStream();
    void closeStreamWithoutNotification(bool) { closeStream(); }
    // From a successful start until a close, an end or a failure.
    bool isConnectionActive() const;
    // startStream when the setting and the network allow, else nothing.
    void reconnect();
    // Drops the friends list and the keep-alive count, then the base client's per-request fields.
    void reset() override;

    void suspendStream();
    void resumeStream();
    void beginTimer();
    void checkStream();

    // The accounts the user follows as the stream announced them; nullopt until it did.
    const std::optional<std::vector<int64_t>>& friends() const { return m_friends; }
    bool isSuspended() const { return m_isSuspended; }
    // The held records; nullopt before the first suspend.
    const std::optional<Messages>& suspendedMessages() const { return m_suspendedMessages; }
    // Records waiting for their delivery window to close, in stream order.
    const Messages& pendingDelivery() const { return m_pending; }
    // Work for the background pool on each tweet it reads, before the record goes to the main thread
    // (laying out its texts, say). The maker runs on the main thread for each piece read, so what it
    // returns can carry the settings of that moment as values.
    using Preparer = std::function<void(const QMBRMessage&)>;
    void setPreparerMaker(std::function<Preparer()> maker) { m_preparerMaker = std::move(maker); }

    // Deletions waiting with the records, each a notification and a status id.
    const std::vector<std::pair<const char*, std::string>>& pendingRemovals() const { return m_removals; }
    // Hands the waiting records to the delegate now, then posts the deletions that came with them.
    // Anything else the stream says (a follow, the friends list, an unreadable message) goes first
    // through here, so the delegate hears it after what came before it.
    void deliverPending();
    int32_t pollCount() const { return m_pollCount; }
    bool receivedMessage() const { return m_receivedMessage; }
    bool isWatchdogRunning() const { return m_pollCounter.isValid(); }
    bool isReconnectPending() const { return static_cast<bool>(m_pendingReconnect); }
    bool isObservingSuspendResume() const { return static_cast<bool>(m_suspendObserver); }

    // A stream does nothing with a whole reply: its chunks were delivered as they came, and a cut
    // stream is noticed and reconnected by the watchdog, which tells the stream's owner.
    void requestSucceeded() override {}
    void requestFailed(const std::optional<kit::UrlError>&) override {}

protected:
    QMBRTwitterStreamClientBase() = default;

    // ---- What each client supplies ----
    virtual void streamDidBegin() = 0;
    virtual void streamDeliver(const Messages& messages) = 0;
    // A tweet or direct message that could not be read.
    virtual void streamUnreadableMessage() {}
    // The first data of a connection arrived: the stream is live from here on.
    virtual void streamIsLive() {}
    // A direct message, before it is held or delivered.
    virtual void streamWillDeliverDirectMessage(const std::shared_ptr<QMBRMessage>&) {}
    // The connection ended: no error means a complete reply with the recorded status.
    virtual void streamDidEnd(int32_t status, const std::optional<kit::UrlError>& error) = 0;

    // A one-shot reconnect after `seconds`; kept, so that the owner's close cancels it and a closed or
    // replaced client never opens a second stream behind its owner's back.
    void scheduleReconnect(double seconds);

private:
    void connect();
    void didReceiveResponse(const kit::UrlResponse& response);
    void didReceiveData(const std::string& chunk);
    void didComplete(const std::optional<kit::UrlError>& error);
    void readLines(std::vector<std::string> lines);
    void applyResults(uint64_t sequence, std::vector<QMBRStreamItem> items);
    void apply(QMBRStreamItem& item, bool ofCurrentConnection);
    void holdOrDeliver(const std::shared_ptr<QMBRMessage>& message);
    void holdRemoval(const char* notification, const std::string& statusId);
    void scheduleDelivery();
    void postRemovals();
    // Hands held records to the delegate instead of dropping them.
    void releaseHeld();
    void setIdleTimerDisabled(bool disabled);

    std::shared_ptr<kit::UrlSession> m_stream;
    QMBRStreamLineFramer m_framer;
    std::optional<std::vector<int64_t>> m_friends;
    std::optional<Messages> m_suspendedMessages;
    Messages m_pending;
    std::vector<std::pair<const char*, std::string>> m_removals;
    std::function<Preparer()> m_preparerMaker;
    kit::Token m_deliveryCall;
    int32_t m_pollCount = 0;
    bool m_receivedMessage = false;
    bool m_live = false;  // this connection has delivered data
    bool m_isSuspended = false;
    kit::Timer m_pollCounter;
    kit::Token m_pendingReconnect;
    kit::Token m_suspendObserver, m_resumeObserver;
    // Lines are read on the background pool, several pieces at once; their results are applied in
    // the order the pieces arrived.
    uint64_t m_nextSequence = 0;
    uint64_t m_nextToApply = 0;
    uint64_t m_connectionFirstSequence = 0;  // the first piece read from the open connection
    std::map<uint64_t, std::vector<QMBRStreamItem>> m_readAhead;
};
