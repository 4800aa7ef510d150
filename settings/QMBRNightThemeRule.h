#pragma once
// Which theme is painted: the day theme ("uiTheme") or the night theme ("uiNightTheme", 0 = off),
// chosen by the hour or by the screen's brightness, written to "uiThemeUse" only when it changes.
#include <optional>

namespace QMBRNightThemeRule {

// The brightness at or below which the night theme applies.
inline constexpr double kBrightnessThreshold = 0.5;

// Applies the rule for this local hour (0-23) and screen brightness (0-1; nullopt when the screen
// cannot tell, which changes nothing under the brightness activation). True when "uiThemeUse" changed.
bool apply(int hour, std::optional<double> brightness);

// The brightness of the first backlight the system shows (0-1), or nullopt without one.
std::optional<double> screenBrightness();

// The same for the device clock's local hour now.
bool applyNow(std::optional<double> brightness);

}  // namespace QMBRNightThemeRule
