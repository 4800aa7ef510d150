#include <functional>
#include <vector>

#include "app/CorvanaAppDelegate.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRDatabase.h"

namespace {

enum class When {
    Absent,     // only when the key has no value
    WithAbove,  // together with the nearest Absent row above, when that row's key was absent
    Always,     // every launch, over any stored value
};

struct DefaultSetting {
    const char* key;
    kit::Value value;
    When when = When::Absent;
    // An older release left a value that must be replaced: true rewrites even a present value.
    std::function<bool(const kit::UserDefaults&, int64_t storedLevel)> upgrade = {};
    // False leaves the key alone this launch, absent or not.
    bool applies = true;
};

std::vector<DefaultSetting> defaultSettings(const CorvanaLaunchDevice& device) {
    const bool wide = device.mainScreenWidth > 400;
    const bool lowEnd = device.lowEndIPad;
    const int64_t one = 1;
    auto levelAtMost = [](int64_t level) {
        return [level](const kit::UserDefaults&, int64_t stored) { return stored <= level; };
    };
    return {
        {"uiTheme", int64_t(7)},
        {"splitFormat", one},
        {"fontSize", int64_t(2), When::Absent, levelAtMost(11)},
        {"fontType", int64_t(device.systemVersion >= 10 ? 18 : 10)},
        {"composeFontSize", int64_t(wide ? 6 : 4)},
        {"tweetFontSize", int64_t(wide ? 6 : 5)},
        // While the screen reader runs, the quick buttons would only add noise to every row; the key
        // stays absent so the first launch without it still turns them on.
        {"quickActionButtons", true, When::Absent, {}, !device.voiceOverRunning},
        {"ffText", "#FF"},
        {"markReadHandler", int64_t(3)},
        {"contactPages", int64_t(6)},
        {"videoProvider", int64_t(4), When::Absent, levelAtMost(6)},
        {"rtType", int64_t(2)},
        {"easterEggs", true},
        {"imageProvider", int64_t(0), When::Absent, levelAtMost(25)},
        {"userCache", false},
        {"useStreaming", false},
        {"boldUser", true},
        {"showTweetPreviews", true},
        {"avatarStyles", one},
        {"urlProvider", int64_t(5)},
        {"mobilizerBrowserMode", int64_t(0)},
        {"gifProvider", int64_t(0)},
        {"hideNavSwipe", false},
        {"twitterKeyboard", true},
        {"showMoreTweetMode", true},
        {"fuzzyMatching", device.displayModeWidthPixels > 320},
        {"trackerType", int64_t(0)},
        {"browserMode", int64_t(3)},
        {"autoExpand", false},
        {"hapticFeedback", true},
        {"separator", true},
        {"quotedTweets", true},
        {"relativeTime", int64_t(2)},
        // Rotation is always allowed again at launch.
        {"rotLoc", int64_t(2), When::Always},
        {"useFilter", true},
        {"displayName", int64_t(2)},
        {"refreshHome", false},
        {"refreshDms", false, When::WithAbove},
        {"refreshMentions", false, When::WithAbove},
        {"tcoLength", int64_t(22)},
        {"tcoSLength", int64_t(23), When::WithAbove},
        {"tlTracker", true},
        {"autoCorrect", true},
        {"autoCapital", true},
        {"pushQuickReply", true},
        {"quotesToMentions", true},
        {"soundFeedback", true},
        {"soundSent", true},
        {"soundHome", false, When::WithAbove},
        {"soundMentions", false, When::WithAbove},
        {"soundDMs", false, When::WithAbove},
        {"autoPlayGifs", !lowEnd},
        {"autoPlayVideos", false, When::WithAbove},
        {"autoPlayWifiOnly", false, When::WithAbove},
        {"autoPlayMute", false, When::WithAbove},
        // Older releases allowed fewer inline photos than a current iPad handles; lift those values.
        {"inlinePhotosint", int64_t(lowEnd ? 1 : 5), When::Absent,
         [lowEnd](const kit::UserDefaults& d, int64_t stored) {
             return !lowEnd && stored <= 26 && d.integerForKey("inlinePhotosint") >= 3;
         }},
        {"autoLink", !lowEnd},
    };
}

}  // namespace

void CorvanaAppDelegate::setDefaults() { setDefaults(CorvanaLaunchDevice::current()); }

void CorvanaAppDelegate::setDefaults(const CorvanaLaunchDevice& device) {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    const int64_t storedLevel = QMBRDatabase::storedLevel().value_or(0);
    bool groupWritten = false;
    for (const auto& setting : defaultSettings(device)) {
        const bool absent = defaults.objectForKey(setting.key).isNull();
        bool write = false;
        switch (setting.when) {
            case When::Always:
                write = true;
                break;
            case When::WithAbove:
                write = groupWritten;
                break;
            case When::Absent:
                groupWritten = setting.applies && absent;
                write = setting.applies && (absent || (setting.upgrade && setting.upgrade(defaults, storedLevel)));
                break;
        }
        if (write) defaults.setObject(setting.value, setting.key);
    }
    defaults.synchronize();
}
