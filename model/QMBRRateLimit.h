#pragma once
// The last Twitter API rate-limit figures seen on a reply; overwritten as a whole by the REST client.
#include <cstdint>
#include <mutex>
#include <optional>

#include "kit/foundation/Date.h"

class QMBRRateLimit {
public:
    static QMBRRateLimit& instance();
    // Back to zeros and no date (tests).
    static void resetInstance();

    int32_t rate_limit() const;
    void setRate_limit(int32_t v);
    int32_t rate_limit_remaining() const;
    void setRate_limit_remaining(int32_t v);
    std::optional<kit::Date> rate_limit_reset() const;
    void setRate_limit_reset(std::optional<kit::Date> v);

private:
    QMBRRateLimit() = default;
    mutable std::mutex m_lock;
    int32_t m_rate_limit = 0;
    int32_t m_rate_limit_remaining = 0;
    std::optional<kit::Date> m_rate_limit_reset;
};
