/*
 * Picks one of two stored theme numbers by hour or brightness and records it as the one in use.
 * applyNow only supplies the local hour; apply decides, and its true result tells the caller that
 * a repaint is due. The brightness is handed in, so apply itself never touches the backlight
 * files.
 */
#include "settings/QMBRNightThemeRule.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/foundation/Date.h"
#include "kit/foundation/DateFormat.h"
#include "kit/foundation/UserDefaults.h"

namespace QMBRNightThemeRule {

bool apply(int hour, std::optional<double> brightness) {
    auto& d = kit::UserDefaults::standardUserDefaults();
    const int64_t night = d.integerForKey("uiNightTheme");
    const int64_t day = d.integerForKey("uiTheme");
    const int64_t inUse = d.integerForKey("uiThemeUse");
    std::optional<int64_t> wanted;
    if (night < 0) return false;
    if (night == 0) {
        wanted = day;
    } else if (d.integerForKey("nightActivation") == 1) {
        if (brightness) wanted = *brightness <= kBrightnessThreshold ? night : day;
    } else {
        // Both ends count as day: hour 20 still gives the day theme, 21 the night theme.
        wanted = (hour >= 6 && hour <= 20) ? day : night;
    }
    if (!wanted || *wanted == inUse) return false;
    d.setInteger(*wanted, "uiThemeUse");
    return true;
}

std::optional<double> screenBrightness() {
    std::error_code ec;
    // The error code keeps a missing directory from throwing; the loop is then empty.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/backlight", ec)) {
        double now = 0, max = 0;
        std::ifstream(entry.path() / "brightness") >> now;
        std::ifstream(entry.path() / "max_brightness") >> max;
        // 120 of 480 gives 0.25; an unreadable maximum stays 0 and skips the entry.
        if (max > 0) return std::clamp(now / max, 0.0, 1.0);
    }
    return std::nullopt;
}

bool applyNow(std::optional<double> brightness) {
    // The hour from the calendar: formatted text carries the locale's own digits.
    return apply(kit::calendar::components(kit::Date::now()).hour, brightness);
}

}  // namespace QMBRNightThemeRule
