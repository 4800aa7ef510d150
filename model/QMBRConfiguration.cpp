/*
 * Loads the display and behaviour settings into one struct that the getters read, so a changed
 * default shows there only after the next reload(). The shared object is built under a lock on
 * first use, seeds the marker settings if needed and then loads. Window metrics, the refresh
 * interval and the page size bypass that struct and are worked out at each call. The copy for the
 * application group reads the defaults and the stored token directly.
 */
#include "model/QMBRConfiguration.h"

#include <array>
#include <mutex>

#include "kit/foundation/UserDefaults.h"
#include "kit/system/Keychain.h"
#include "model/QMBRAccount.h"
#include "kit/foundation/Singletons.h"

namespace {

std::mutex g_instanceLock;
std::unique_ptr<QMBRConfiguration> g_instance;

std::function<kit::Size()> g_windowSize;

kit::Size windowSize() {
    return g_windowSize ? g_windowSize() : kit::Size{};
}

// A number outside the 32-bit range becomes 0 instead of wrapping: 4294967297 gives 0, where a
// plain narrowing would give 1.
int32_t int32Of(int64_t v) { return (v >= INT32_MIN && v <= INT32_MAX) ? int32_t(v) : 0; }

}  // namespace

QMBRConfiguration& QMBRConfiguration::instance() {
    std::lock_guard lock(g_instanceLock);
    if (!g_instance) {
        g_instance.reset(new QMBRConfiguration());
        // This runs with g_instanceLock held, and resetInstance takes the same non-recursive
        // mutex, so the callback must not be run from inside the registration.
        kit::singletons::registerReset("QMBRConfiguration", &QMBRConfiguration::resetInstance);
    }
    return *g_instance;
}

// Destroys the object, so a reference kept from an earlier instance() must not be used afterwards.
// The window size source is a separate global and stays installed.
void QMBRConfiguration::resetInstance() {
    std::lock_guard lock(g_instanceLock);
    g_instance.reset();
}

QMBRConfiguration::QMBRConfiguration() {
    auto& d = kit::UserDefaults::standardUserDefaults();
    // Tests for a missing value, not for false, so a user who turned the setting off keeps that
    // choice.
    if (d.objectForKey("scrollToMarker").isNull()) {
        d.setBool(true, "scrollToMarker");
        d.setBool(true, "showMarker");
        d.synchronize();
    }
    reload();
}

void QMBRConfiguration::reload() {
    const auto& d = kit::UserDefaults::standardUserDefaults();
    auto integer = [&](const char* key) { return int32Of(d.integerForKey(key)); };
    auto flag = [&](const char* key) { return d.boolForKey(key); };
    Values v;
    v.fontSize = integer("fontSize");
    v.textSize = integer("fontSize");
    v.composeTextSize = integer("composeFontSize");
    v.theme = integer("uiThemeUse");
    v.inlineImages = integer("inlinePhotosint");
    v.avatarStyle = integer("avatarStyles");
    v.rotate = integer("rotLoc");
    v.displayName = integer("displayName");
    v.timeFormat = integer("relativeTime");
    v.boldUser = flag("boldUser");
    v.autoExpand = flag("autoExpand");
    v.easterEggs = flag("easterEggs");
    v.autoLink = flag("autoLink");
    v.markReadHandler = integer("markReadHandler");
    v.scrollToMarker = flag("scrollToMarker");
    v.showMarker = flag("showMarker");
    v.autoPlayVideos = flag("autoPlayVideos");
    v.autoPlayGifs = flag("autoPlayGifs");
    v.autoPlayWifiOnly = flag("autoPlayWifiOnly");
    v.autoPlayMute = flag("autoPlayMute");
    v.quotedTweets = flag("quotedTweets");
    v.fontType = integer("fontType");
    v.accessibilityAltText = d.integerForKey("extAltText") != 0;
    v.accessibilityHashtag = d.integerForKey("extHashtag") != 0;
    v.muffleRetweets = flag("muffleRetweets");
    v.showHiddenMetadata = flag("showHiddenMetadata");
    v.quickActionButtons = flag("quickActionButtons");
    v.showMoreTweetMode = flag("showMoreTweetMode");
    m_values = v;
}

void QMBRConfiguration::setWindowSizeSource(std::function<kit::Size()> source) {
    g_windowSize = std::move(source);
}

double QMBRConfiguration::getFullScreenWidth() { return windowSize().width; }

double QMBRConfiguration::getScreenWidth() {
    const double w = windowSize().width;
    // At the compact width (or narrower) the tab bar leaves the sections the whole width.
    return w <= 320 ? w : w - 84;
}

double QMBRConfiguration::getScreenHeight() { return windowSize().height; }

int32_t QMBRConfiguration::refreshIntervalSeconds() {
    static constexpr std::array<int32_t, 8> kSeconds = {60, 90, 120, 180, 300, 600, 900, 1800};
    const int64_t v = kit::UserDefaults::standardUserDefaults().integerForKey("refreshInterval");
    // The setting counts from 1 and the table from 0: a stored 3 picks index 2, which is 120
    // seconds.
    return (v >= 1 && v <= 8) ? kSeconds[size_t(v - 1)] : 0;
}

int32_t QMBRConfiguration::fetchCount() {
    static constexpr std::array<int32_t, 4> kCounts = {20, 50, 100, 200};
    const int64_t v = kit::UserDefaults::standardUserDefaults().integerForKey("fetchCount");
    return (v >= 0 && v <= 3) ? kCounts[size_t(v)] : 0;
}

void QMBRConfiguration::syncSettingsToSharedDefaults() {
    auto shared = kit::UserDefaults::initWithSuiteName(kSharedSuiteName);
    const auto& d = kit::UserDefaults::standardUserDefaults();
    const auto key = QMBRAccount::storedTokenKey();
    const auto secret = QMBRAccount::storedTokenSecret();
    const kit::Value screenName = d.objectForKey("userId");
    const bool push = d.boolForKey("enablePush");

    shared->setObject(key ? kit::Value(*key) : kit::Value(), "oAuthKey");
    if (secret) {
        kit::Keychain::shared().setString(kSharedSuiteName, kSharedSecretKey, *secret);
    } else {
        // Signing out must clear the copy too, or the previous account's secret would stay in the
        // keychain.
        kit::Keychain::shared().removeItem(kSharedSuiteName, kSharedSecretKey);
    }
    shared->setObject(screenName, "screenName");
    shared->setBool(push, "pushEnabled");
    shared->synchronize();
}
