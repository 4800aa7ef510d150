/*
 * Archives a row as its message alone and keeps the read state, which lives in the shared message,
 * apart from the row's own tick counters.
 */
#include "model/QMBRStatus.h"

#include "model/QMBRMessage.h"

std::shared_ptr<QMBRStatus> QMBRStatus::initWithCoder(const kit::Decoder& decoder) {
    auto message = decoder.decodeObject<QMBRMessage>("message");
    // Every user of a row reads its message; a row without one would be a crash waiting to happen.
    if (!message) return nullptr;
    return std::make_shared<QMBRStatus>(std::move(message));
}

// A row without a message equals nothing, not even itself.
bool QMBRStatus::isEqual(const QMBRStatus& other) const {
    return m_message && other.m_message && m_message->isEqual(*other.m_message);
}

bool QMBRStatus::markAsRead() {
    if (!m_message || m_message->status() != 0) return false;
    m_message->setStatus(1);
    return true;
}

int32_t QMBRStatus::updateReadTrackCounter(int32_t tick) {
    // The INT32_MAX test keeps the + 1 from overflowing. From a new row, ticks 1, 2, 5, 6 return
    // 1, 2, 0, 1; a repeated tick also returns 0.
    const bool follows = m_readTrackContinueCounter != INT32_MAX && tick == m_readTrackContinueCounter + 1;
    m_readTrackCounter = follows ? m_readTrackCounter + 1 : 0;
    m_readTrackContinueCounter = tick;
    return m_readTrackCounter;
}

void QMBRStatus::encodeWithCoder(kit::Coder& coder) const { coder.encodeObject(m_message, "message"); }
