#include "settings/QMBRNightThemeWatch.h"

#include <cmath>

#include "kit/foundation/Date.h"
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

bool QMBRNightThemeWatch::check() {
    if (!QMBRNightThemeRule::applyNow(m_brightness ? m_brightness() : std::nullopt)) return false;
    kit::UserDefaults::standardUserDefaults().synchronize();
    QMBRConfiguration::instance().reload();
    QMBRColors::instance().setupColors();
    kit::NotificationCenter::defaultCenter().post("themeChanged");
    if (m_rethemer) m_rethemer();
    return true;
}
