#pragma once
// The user-stream client the application delegate owns for the whole run (pool type 1 names this
// class, but nothing borrows it). It keeps the Twitter user stream open while streaming is on and the
// network allows it, restarts it when it falls silent, reconnects after error statuses (60 s) and
// connection failures or an end the service chose (10 s), and delivers streamed tweets and direct messages to its delegate on the
// main thread, or holds them while the interface asks ("streamSuspend" / "streamResume").
#include <memory>
#include <string>
#include <vector>

#include "net/QMBRTwitterStreamClientBase.h"

class QMBRTwitterStreamClient;
class QMBRMessage;

class QMBRTwitterStreamClientDelegate {
public:
    // The methods the client sends only when the delegate implements them.
    enum class Optional { Begin, FailedWithError, SendMessage, Prefetch };

    virtual ~QMBRTwitterStreamClientDelegate() = default;
    // Right after a connection was opened.
    virtual void twitterStreamClientBegin(QMBRTwitterStreamClient&) {}
    // Never sent by this client.
    virtual void twitterStreamClientEnd(QMBRTwitterStreamClient&) {}
    // Each streamed tweet or direct message (a list of one), and the held records at resume. Always sent.
    virtual void twitterStreamClientSucceededMessages(QMBRTwitterStreamClient&,
                                                      const std::vector<std::shared_ptr<QMBRMessage>>&) = 0;
    // Never sent by this client.
    virtual void twitterStreamClientFailed(QMBRTwitterStreamClient&) {}
    // A text for the user, when the delegate does not implement SendMessage.
    virtual void twitterStreamClientFailedWithError(QMBRTwitterStreamClient&, const std::string& /*text*/) {}
    // A text for the user at the end of a connection with an error status.
    virtual void twitterStreamClientSendMessage(QMBRTwitterStreamClient&, const std::string& /*text*/) {}
    // A streamed tweet could not be read: refresh the timelines over the REST API.
    virtual void prefetch() {}

    virtual bool respondsTo(Optional) const { return false; }
};

class QMBRTwitterStreamClient : public QMBRTwitterStreamClientBase {
public:
    static constexpr const char* kTooManyConnectionsText =
        "Too many login attempts or you have more than one copy of this stream open";
    static constexpr const char* kStreamProblemText = "There was a problem initialising a streaming connection to Twitter";

    QMBRTwitterStreamClient() = default;
    // The pool lends this class for this type (QMBRHttpClientPool::idleClientWithType<QMBRTwitterStreamClient>()).
    static constexpr QMBRHttpClientType kPoolType = 1;
    // Forgets the delegate and the request flags when the client goes back to the pool.
    void prepareForReuse() override;
    std::string className() const override { return "QMBRTwitterStreamClient"; }

    // Not owned: the owner (the application delegate) owns this client and is its delegate.
    std::shared_ptr<QMBRTwitterStreamClientDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<QMBRTwitterStreamClientDelegate> d) { m_delegate = std::move(d); }
    // A client that takes over from an earlier stream catches up on its first live connection too.
    void catchUpOnFirstConnection() { m_wasLive = true; }

protected:
    void streamDidBegin() override;
    void streamDeliver(const Messages& messages) override;
    void streamUnreadableMessage() override;
    // A reconnection that is live asks the owner to fetch what the stream missed while it was down.
    void streamIsLive() override;
    void streamDidEnd(int32_t status, const std::optional<kit::UrlError>& error) override;

private:
    void tellUser(const std::string& text);
    // The delay before the next attempt: `base` doubled for each failure since the stream was last
    // live, up to `base` times 32, so a service or network in trouble is not hammered.
    double backoff(double base);

    bool m_wasLive = false;   // some connection of this client has been live
    int m_failuresInARow = 0;  // ends since the stream was last live

    std::weak_ptr<QMBRTwitterStreamClientDelegate> m_delegate;
};
