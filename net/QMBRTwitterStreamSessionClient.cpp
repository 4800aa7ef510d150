/*
 * Passes stream events on to a weakly held delegate and decides, when a connection ends, how soon
 * the next one is tried. Each delegate call goes through a locked local pointer, so the delegate
 * lives until its method returns; with no delegate the event goes untold.
 */
#include "net/QMBRTwitterStreamSessionClient.h"

#include "kit/foundation/NotificationCenter.h"
#include "model/QMBRMessage.h"

using Optional = QMBRTwitterStreamSessionClientDelegate::Optional;

void QMBRTwitterStreamSessionClient::streamDidBegin() {
    if (auto d = delegate(); d && d->respondsTo(Optional::Begin)) d->twitterStreamSessionClientBegin(*this);
}

void QMBRTwitterStreamSessionClient::streamDeliver(const Messages& messages) {
    if (auto d = delegate()) d->twitterStreamSessionClientSucceededMessages(*this, messages);
}

void QMBRTwitterStreamSessionClient::streamWillDeliverDirectMessage(const std::shared_ptr<QMBRMessage>& message) {
    // Posted on the main thread: its observer, an open conversation, updates the screen.
    kit::NotificationCenter::defaultCenter().post(
        kNewDMNotification, kit::Value(), kit::Value(kit::Value::Dictionary{{"message", kit::Value::object(message)}}));
}

void QMBRTwitterStreamSessionClient::streamDidEnd(int32_t status, const std::optional<kit::UrlError>& error) {
    closeStream();
    // A connection lost mid-stream (after its 200) or ended by the service is tried again soon.
    if (error || status == 200) {
        scheduleReconnect(kReconnectAfterFailure);
        reset();
        return;
    }
    // Status 420 and values below 200 are not told to the delegate, they only wait for the
    // reconnect: 401 is told, 420 is not. The problem is told once at most, through SendMessage if
    // the delegate responds to that, else through FailedWithError.
    if (status > 200 && status != 420) {
        auto d = delegate();
        if (d && d->respondsTo(Optional::SendMessage)) {
            d->twitterStreamSessionClientSendMessage(*this, kStreamProblemText);
        } else if (d && d->respondsTo(Optional::FailedWithError)) {
            d->twitterStreamSessionClientFailedWithError(*this, kStreamProblemText);
        }
    }
    scheduleReconnect(kReconnectAfterEnd);
    reset();
}
