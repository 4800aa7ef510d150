#pragma once
// A second user-stream client over a URL-session data task. Nothing in the application creates it:
// the application delegate owns the connection-based QMBRTwitterStreamClient. It streams, watches and
// holds exactly as that client does; it differs in what it tells its delegate (its own protocol, no
// prefetch request), in posting "newDM" for each streamed direct message, and in judging the end of a
// connection.
#include <memory>
#include <string>
#include <vector>

#include "net/QMBRTwitterStreamClientBase.h"

class QMBRTwitterStreamSessionClient;
class QMBRMessage;

class QMBRTwitterStreamSessionClientDelegate {
public:
    enum class Optional { Begin, SendMessage, FailedWithError };

    virtual ~QMBRTwitterStreamSessionClientDelegate() = default;
    virtual void twitterStreamSessionClientBegin(QMBRTwitterStreamSessionClient&) {}
    virtual void twitterStreamSessionClientSucceededMessages(QMBRTwitterStreamSessionClient&,
                                                             const std::vector<std::shared_ptr<QMBRMessage>>&) = 0;
    virtual void twitterStreamSessionClientSendMessage(QMBRTwitterStreamSessionClient&, const std::string&) {}
    virtual void twitterStreamSessionClientFailedWithError(QMBRTwitterStreamSessionClient&, const std::string&) {}

    virtual bool respondsTo(Optional) const { return false; }
};

class QMBRTwitterStreamSessionClient : public QMBRTwitterStreamClientBase {
public:
    static constexpr const char* kNewDMNotification = "newDM";
    static constexpr const char* kStreamProblemText = "There was a problem initialising a streaming connection to Twitter";

    QMBRTwitterStreamSessionClient() = default;
    std::string className() const override { return "QMBRTwitterStreamSessionClient"; }

    // Not owned, as with the connection-based client.
    std::shared_ptr<QMBRTwitterStreamSessionClientDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<QMBRTwitterStreamSessionClientDelegate> d) { m_delegate = std::move(d); }

protected:
    void streamDidBegin() override;
    void streamDeliver(const Messages& messages) override;
    void streamWillDeliverDirectMessage(const std::shared_ptr<QMBRMessage>& message) override;
    void streamDidEnd(int32_t status, const std::optional<kit::UrlError>& error) override;

private:
    std::weak_ptr<QMBRTwitterStreamSessionClientDelegate> m_delegate;
};
