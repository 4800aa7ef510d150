#pragma once
// The notification haptic (success, warning, error). This machine has no actuator, so each request
// is recorded for whoever wants to check what the user would have felt. Main thread only.
#include <vector>

namespace kit {

class HapticFeedback {
public:
    enum class Type { Success, Warning, Error };

    static void notificationOccurred(Type type);
    static const std::vector<Type>& records();
    static void reset();
};

}  // namespace kit
