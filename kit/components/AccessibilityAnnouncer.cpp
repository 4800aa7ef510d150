/*
 * Keeps the announcement record and the listener in one function-local state, which is replaced as
 * a whole by reset and by the hook registered on first use.
 */
#include "kit/components/AccessibilityAnnouncer.h"
#include "kit/foundation/Singletons.h"

namespace kit {

namespace {
struct State {
    std::vector<std::string> announcements;
    std::function<void(const std::string&)> listener;
};
State& state() {
    static State s;
    static const bool registered = (singletons::registerReset("kit::AccessibilityAnnouncer", [] { state() = State{}; }), true);
    (void)registered;
    return s;
}
}  // namespace

void AccessibilityAnnouncer::postAnnouncement(const std::string& text) {
    state().announcements.push_back(text);
    // Calls a copy, so a listener that installs another one or resets the state does not destroy
    // itself while it runs.
    if (auto listener = state().listener) listener(text);
}

const std::vector<std::string>& AccessibilityAnnouncer::announcements() { return state().announcements; }

void AccessibilityAnnouncer::setListener(std::function<void(const std::string&)> listener) {
    state().listener = std::move(listener);
}

void AccessibilityAnnouncer::reset() { state() = State{}; }

}  // namespace kit
