#pragma once
// A timeline row: wraps one tweet record (shared, not copied) and carries the read-tracking counters.
//
// Main thread only, like the record it wraps.
#include <cstdint>
#include <memory>

#include "kit/foundation/KeyedArchive.h"

class QMBRMessage;

class QMBRStatus final : public kit::Archivable {
public:
    static constexpr const char* kClassName = "QMBRStatus";

    explicit QMBRStatus(std::shared_ptr<QMBRMessage> message) : m_message(std::move(message)) {}
    static std::shared_ptr<QMBRStatus> initWithMessage(std::shared_ptr<QMBRMessage> message) {
        return std::make_shared<QMBRStatus>(std::move(message));
    }
    // One key, "message"; the counters start at 0. A row whose message did not survive decodes to nothing.
    static std::shared_ptr<QMBRStatus> initWithCoder(const kit::Decoder& decoder);

    const std::shared_ptr<QMBRMessage>& message() const { return m_message; }
    // Rows are equal when their messages carry the same status id.
    bool isEqual(const QMBRStatus& other) const;

    // Marks the message read; NO when it already was (status non-zero).
    bool markAsRead();
    // The run of consecutive ticks: grows by one when tick follows the last tick passed, else restarts at 0.
    int32_t updateReadTrackCounter(int32_t tick);

    int32_t readTrackContinueCounter() const { return m_readTrackContinueCounter; }
    int32_t readTrackCounter() const { return m_readTrackCounter; }
    int32_t identifierId() const { return m_identifierId; }
    void setIdentifierId(int32_t v) { m_identifierId = v; }

    std::string className() const override { return kClassName; }
    void encodeWithCoder(kit::Coder& coder) const override;

private:
    const std::shared_ptr<QMBRMessage> m_message;
    int32_t m_readTrackContinueCounter = 0;
    int32_t m_readTrackCounter = 0;
    int32_t m_identifierId = 0;
};
