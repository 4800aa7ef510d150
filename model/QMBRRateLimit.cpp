/*
 * Keeps the latest request allowance in one process-wide object whose fields are guarded by a
 * single mutex. Each accessor locks for its one figure only, so the lock is not held between two
 * calls.
 */
#include "model/QMBRRateLimit.h"
#include "kit/foundation/Singletons.h"

QMBRRateLimit& QMBRRateLimit::instance() {
    static QMBRRateLimit shared;  // created once, under the static-initialisation lock
    // The comma expression calls registerReset for its effect and yields true, so the static's
    // initialiser registers the reset once.
    static const bool registered =
        (kit::singletons::registerReset("QMBRRateLimit", &QMBRRateLimit::resetInstance), true);
    (void)registered;
    return shared;
}

void QMBRRateLimit::resetInstance() {
    auto& r = instance();
    // The mutex is not recursive: under this lock the fields are written directly, never through
    // the setters.
    std::lock_guard lock(r.m_lock);
    r.m_rate_limit = 0;
    r.m_rate_limit_remaining = 0;
    r.m_rate_limit_reset.reset();
}

int32_t QMBRRateLimit::rate_limit() const {
    std::lock_guard lock(m_lock);
    return m_rate_limit;
}
void QMBRRateLimit::setRate_limit(int32_t v) {
    std::lock_guard lock(m_lock);
    m_rate_limit = v;
}
int32_t QMBRRateLimit::rate_limit_remaining() const {
    std::lock_guard lock(m_lock);
    return m_rate_limit_remaining;
}
void QMBRRateLimit::setRate_limit_remaining(int32_t v) {
    std::lock_guard lock(m_lock);
    m_rate_limit_remaining = v;
}
std::optional<kit::Date> QMBRRateLimit::rate_limit_reset() const {
    std::lock_guard lock(m_lock);
    return m_rate_limit_reset;
}
void QMBRRateLimit::setRate_limit_reset(std::optional<kit::Date> v) {
    std::lock_guard lock(m_lock);
    m_rate_limit_reset = v;
}
