/*
 * Appends each request to one function-local list, which callers read back in order until a reset
 * empties it.
 */
#include "kit/components/HapticFeedback.h"
#include "kit/foundation/Singletons.h"

namespace kit {

namespace {
std::vector<HapticFeedback::Type>& log() {
    static std::vector<HapticFeedback::Type> records;
    // Runs once, on the first use of the list.
    static const bool registered = (singletons::registerReset("kit::HapticFeedback", [] { log().clear(); }), true);
    (void)registered;
    return records;
}
}  // namespace

void HapticFeedback::notificationOccurred(Type type) { log().push_back(type); }
const std::vector<HapticFeedback::Type>& HapticFeedback::records() { return log(); }
void HapticFeedback::reset() { log().clear(); }

}  // namespace kit
