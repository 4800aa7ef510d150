/*
 * Asks an installed callback for the screen reader's state, calling it outside the lock so that it
 * may itself replace the source.
 */
#include "model/QMBRAccessibilityUtils.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::function<bool()> g_source;
}  // namespace

bool QMBRAccessibilityUtils::isVoiceOverRunning() {
    std::function<bool()> source;
    {
        std::lock_guard lock(g_lock);
        source = g_source;
    }
    return source && source();
}

void QMBRAccessibilityUtils::setVoiceOverStatusSource(std::function<bool()> source) {
    std::lock_guard lock(g_lock);
    g_source = std::move(source);
}
