#include "net/QMBRTwitterStreamClient.h"

#include <algorithm>
#include <utility>

using Optional = QMBRTwitterStreamClientDelegate::Optional;

void QMBRTwitterStreamClient::streamDidBegin() {
    if (auto d = delegate(); d && d->respondsTo(Optional::Begin)) d->twitterStreamClientBegin(*this);
}

void QMBRTwitterStreamClient::streamDeliver(const Messages& messages) {
    if (auto d = delegate()) d->twitterStreamClientSucceededMessages(*this, messages);
}

void QMBRTwitterStreamClient::streamIsLive() {
    m_failuresInARow = 0;
    // Tweets posted while the stream was down never come down it: the timelines fetch them (a page
    // newer than their newest row, with a gap row where more than a page was missed).
    if (std::exchange(m_wasLive, true)) {
        if (auto d = delegate(); d && d->respondsTo(Optional::Prefetch)) d->prefetch();
    }
}

double QMBRTwitterStreamClient::backoff(double base) {
    const int doublings = std::min(m_failuresInARow++, 5);
    return base * double(1 << doublings);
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
    // A healthy stream that the service ended (its reply's end, or a "disconnect" notice) is reopened
    // like one that was cut: nothing else would bring live updates back.
    if (error || status == 200) {
        scheduleReconnect(backoff(kReconnectAfterFailure));
        reset();
        return;
    }
    if (status == 420) {
        tellUser(kTooManyConnectionsText);
    } else if (status > 200) {
        tellUser(kStreamProblemText);
    }
    scheduleReconnect(backoff(kReconnectAfterEnd));
    reset();
}

void QMBRTwitterStreamClient::prepareForReuse() {
    m_delegate.reset();
    QMBRTwitterStreamClientBase::prepareForReuse();
}
