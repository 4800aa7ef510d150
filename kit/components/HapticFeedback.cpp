#include "kit/components/HapticFeedback.h"

namespace kit {

namespace {
std::vector<HapticFeedback::Type>& log() {
    static std::vector<HapticFeedback::Type> records;
    return records;
}
}  // namespace

void HapticFeedback::notificationOccurred(Type type) { log().push_back(type); }
const std::vector<HapticFeedback::Type>& HapticFeedback::records() { return log(); }
void HapticFeedback::reset() { log().clear(); }

}  // namespace kit
