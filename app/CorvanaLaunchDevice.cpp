/*
 * Fills the description of the running device from the platform's device info, the VoiceOver state
 * and a deployment setting. current() reads them afresh at each call and leaves the old-iPad
 * question to isLowEndIPad(), which works on its two strings alone. An identifier that does not
 * parse completely counts as not low-end.
 */
#include "app/CorvanaLaunchDevice.h"

#include <algorithm>
#include <charconv>

#include "kit/foundation/Deployment.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRAccessibilityUtils.h"

CorvanaLaunchDevice CorvanaLaunchDevice::current() {
    auto& info = kit::DeviceInfo::current();
    CorvanaLaunchDevice device;
    device.systemVersion = info.systemVersionNumber();
    device.mainScreenWidth = info.screenWidth();
    // The display mode is measured in the screen's native (portrait) orientation.
    device.displayModeWidthPixels = std::min(info.screenWidth(), info.screenHeight()) * info.screenScale();
    device.voiceOverRunning = QMBRAccessibilityUtils::isVoiceOverRunning();
    device.lowEndIPad = isLowEndIPad(info.model(), kit::deployment::value("device.machine"));
    return device;
}

bool CorvanaLaunchDevice::isLowEndIPad(const std::string& family, const std::string& machine) {
    if (family.rfind("iPad", 0) != 0) return false;
    constexpr std::string_view prefix = "iPad";
    if (machine.size() <= prefix.size() || machine.compare(0, prefix.size(), prefix) != 0) return false;
    // For "iPad2,5" rest is "2,5" and comma is 1, so major is read from "2" and minor from "5".
    const std::string_view rest = std::string_view(machine).substr(prefix.size());
    const auto comma = rest.find(',');
    if (comma == std::string_view::npos) return false;
    int major = 0, minor = 0;
    const auto a = std::from_chars(rest.data(), rest.data() + comma, major);
    const auto b = std::from_chars(rest.data() + comma + 1, rest.data() + rest.size(), minor);
    // from_chars reports success even when it stops early, so the end pointer is checked too:
    // "iPad2,5x" gives minor 5 but is turned down.
    if (a.ec != std::errc() || a.ptr != rest.data() + comma) return false;
    if (b.ec != std::errc() || b.ptr != rest.data() + rest.size()) return false;
    switch (major) {
        case 1: return minor == 1;                 // first iPad
        case 2: return minor >= 1 && minor <= 7;   // iPad 2 (1-4) and the first iPad mini (5-7)
        case 3: return minor >= 1 && minor <= 3;   // iPad 3; 4-6 are the iPad 4
        default: return false;
    }
}
