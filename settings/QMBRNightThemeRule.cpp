#include "settings/QMBRNightThemeRule.h"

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
        wanted = (hour >= 6 && hour <= 20) ? day : night;
    }
    if (!wanted || *wanted == inUse) return false;
    d.setInteger(*wanted, "uiThemeUse");
    return true;
}

bool applyNow(std::optional<double> brightness) {
    const std::string hh = kit::dateformat::format(kit::Date::now(), "HH");
    return apply(hh.empty() ? 12 : std::stoi(hh), brightness);
}

}  // namespace QMBRNightThemeRule
