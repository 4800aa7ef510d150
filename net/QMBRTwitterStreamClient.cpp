#include "net/QMBRTwitterStreamClient.h"

using Optional = QMBRTwitterStreamClientDelegate::Optional;

void QMBRTwitterStreamClient::streamDidBegin() {
    if (auto d = delegate(); d && d->respondsTo(Optional::Begin)) d->twitterStreamClientBegin(*this);
}

void QMBRTwitterStreamClient::streamDeliver(const Messages& messages) {
    if (auto d = delegate()) d->twitterStreamClientSucceededMessages(*this, messages);
}

void QMBRTwitterStreamClient::streamUnreadableMessage() {
    if (auto d = delegate(); d && d->respondsTo(Optional::Prefetch)) d->prefetch();
}

void QMBRTwitterStreamClient::tellUser(const std::string& text) {
    auto d = delegate();
    if (!d) return;
    if (d->respondsTo(Optional::SendMessage)) {
        d->twitterStreamClientSendMessage(*this, text);
    } else if (d->respondsTo(Optional::FailedWithError)) {
        d->twitterStreamClientFailedWithError(*this, text);
    }
}

void QMBRTwitterStreamClient::streamDidEnd(int32_t status, const std::optional<kit::UrlError>& error) {
    closeStream();
    if (error) {
        scheduleReconnect(kReconnectAfterFailure);
        reset();
        return;
    }
    // The service ended a healthy stream on purpose: it is not reopened until the owner says so.
    if (status == 200) return;
    if (status == 420) {
        tellUser(kTooManyConnectionsText);
    } else if (status > 200) {
        tellUser(kStreamProblemText);
    }
    scheduleReconnect(kReconnectAfterEnd);
    reset();
}

void QMBRTwitterStreamClient::prepareForReuse() {
    m_delegate.reset();
    QMBRTwitterStreamClientBase::prepareForReuse();
}
