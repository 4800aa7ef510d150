#include "settings/QMBRNightThemeWatch.h"

#include <cmath>
#include <string>

#include "kit/foundation/Date.h"
#include "kit/foundation/DateFormat.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "settings/QMBRNightThemeRule.h"

QMBRNightThemeWatch& QMBRNightThemeWatch::shared() {
    static QMBRNightThemeWatch watch;
    return watch;
}

void QMBRNightThemeWatch::start(Rethemer rethemer, BrightnessSource brightness) {
    stop();
    m_rethemer = std::move(rethemer);
    m_brightness = brightness ? std::move(brightness) : [] { return QMBRNightThemeRule::screenBrightness(); };
    // The launch has applied the rule already: what it found is where the checks start from.
    m_wasNight = isNight(m_brightness());
    // The first check waits for the next full minute, so the hour changes are seen when they happen.
    const double intoMinute = std::fmod(kit::Date::now().timeIntervalSince1970(), kInterval);
    const double wait = intoMinute > 0 ? kInterval - intoMinute : kInterval;
    m_firstTick = kit::Timer::scheduled(wait, false, [this] {
        check();
        m_timer = kit::Timer::scheduled(kInterval, true, [this] { check(); });
    });
}

void QMBRNightThemeWatch::stop() {
    m_firstTick.invalidate();
    m_timer.invalidate();
}

std::optional<bool> QMBRNightThemeWatch::isNight(std::optional<double> brightness) {
    auto& d = kit::UserDefaults::standardUserDefaults();
    if (d.integerForKey("uiNightTheme") < 1) return std::nullopt;
    if (d.integerForKey("nightActivation") == 1) {
        if (!brightness) return std::nullopt;
        return *brightness <= QMBRNightThemeRule::kBrightnessThreshold;
    }
    // The hour from the calendar: formatted text carries the locale's own digits.
    const int hour = kit::calendar::components(kit::Date::now()).hour;
    return hour <= 5 || hour >= 21;
}

bool QMBRNightThemeWatch::check() {
    const std::optional<double> brightness = m_brightness ? m_brightness() : std::nullopt;
    const std::optional<bool> night = isNight(brightness);
    // A night theme switched on since the last check only sets where the next checks start from:
    // the screen that switched it on applies the rule itself.
    const bool turned = night && m_wasNight && *night != *m_wasNight;
    m_wasNight = night;
    if (!turned || !QMBRNightThemeRule::applyNow(brightness)) return false;
    kit::UserDefaults::standardUserDefaults().synchronize();
    QMBRConfiguration::instance().reload();
    QMBRColors::instance().setupColors();
    kit::NotificationCenter::defaultCenter().post("themeChanged");
    if (m_rethemer) m_rethemer();
    return true;
}
