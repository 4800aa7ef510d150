#pragma once
// Whether the platform's screen reader is on (first-run defaults and compose ask).
#include <functional>

class QMBRAccessibilityUtils {
public:
    static bool isVoiceOverRunning();
    // The platform answers through this; the shell installs it. Unset reads as not running.
    static void setVoiceOverStatusSource(std::function<bool()> source);
};
