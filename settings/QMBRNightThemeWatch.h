#pragma once
// Applies the night theme rule while the application runs: once a minute, on the minute, so the
// night theme comes at 21:00 and goes at 6:00 (or follows the screen's brightness) without a
// restart. Between checks nothing runs. The rule is applied only when night turns to day or day to
// night since the last check: a theme just chosen in Look & Feel is left for that screen to apply
// when it closes, never reset under it. When the rule changes the theme in use, the palette is
// rebuilt, "themeChanged" is posted and the interface is re-themed.
#include <functional>
#include <optional>

#include "kit/foundation/RunLoop.h"

class QMBRNightThemeWatch {
public:
    static constexpr double kInterval = 60;
    using BrightnessSource = std::function<std::optional<double>()>;
    using Rethemer = std::function<void()>;

    static QMBRNightThemeWatch& shared();

    // Starts (or restarts) the checks. `rethemer` rebuilds the interface after a change (the
    // application delegate's timeline re-theme and reset); empty leaves that out.
    void start(Rethemer rethemer = {}, BrightnessSource brightness = {});
    void stop();
    bool isRunning() const { return m_timer.isValid() || m_firstTick.isValid(); }
    // One check now; true when the theme in use changed.
    bool check();
    // Night (true) or day by the hour or the brightness; nullopt without a night theme, or when
    // the brightness cannot be read.
    static std::optional<bool> isNight(std::optional<double> brightness);

private:
    QMBRNightThemeWatch() = default;
    kit::Timer m_firstTick;
    kit::Timer m_timer;
    Rethemer m_rethemer;
    BrightnessSource m_brightness;
    std::optional<bool> m_wasNight;
};
