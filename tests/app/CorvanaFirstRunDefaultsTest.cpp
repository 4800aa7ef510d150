/*
 * Checks the settings that setDefaults() leaves in the user defaults for a given launch device.
 * Tests seed stored values and, where the case depends on it, a previous level under "dbVer"; then
 * launch() runs the defaults and resets the in-memory store, so the assertions read what was
 * persisted. Seeding must come before launch(), because what is already stored decides which keys
 * are filled, kept or replaced. The last test stands apart and checks only how a device family and
 * machine name are classed as low-end.
 */
#include <string>
#include <vector>

#include "app/CorvanaLaunchDevice.h"
#include "tests/app/AppTestSupport.h"

namespace {

// The baseline device for which the firstInstall() table holds. Changing a field here may change
// expected values there, such as fontType 18 or inlinePhotosint 5.
CorvanaLaunchDevice currentIPad() {
    CorvanaLaunchDevice d;
    d.systemVersion = 14.4;
    d.mainScreenWidth = 1024;
    d.displayModeWidthPixels = 1536;
    return d;
}

// The low-end flag is set directly, so tests using this device do not depend on how a machine name
// is classified.
CorvanaLaunchDevice firstIPadMini() {
    CorvanaLaunchDevice d;
    d.systemVersion = 9.3;
    d.mainScreenWidth = 768;
    d.displayModeWidthPixels = 768;
    d.lowEndIPad = true;
    return d;
}

struct Expected {
    const char* key;
    kit::Value value;
};

// A first launch on a current iPad, in the order the settings are written.
const std::vector<Expected>& firstInstall() {
    static const std::vector<Expected> table = {
        {"uiTheme", 7},           {"splitFormat", 1},           {"fontSize", 2},
        {"fontType", 18},         {"composeFontSize", 6},       {"tweetFontSize", 6},
        {"quickActionButtons", true}, {"ffText", "#FF"},        {"markReadHandler", 3},
        {"contactPages", 6},      {"videoProvider", 4},         {"rtType", 2},
        {"easterEggs", true},     {"imageProvider", 0},         {"userCache", false},
        {"useStreaming", false},  {"boldUser", true},           {"showTweetPreviews", true},
        {"avatarStyles", 1},      {"urlProvider", 5},           {"mobilizerBrowserMode", 0},
        {"gifProvider", 0},       {"hideNavSwipe", false},      {"twitterKeyboard", true},
        {"showMoreTweetMode", true}, {"fuzzyMatching", true},   {"trackerType", 0},
        {"browserMode", 3},       {"autoExpand", false},        {"hapticFeedback", true},
        {"separator", true},      {"quotedTweets", true},       {"relativeTime", 2},
        {"rotLoc", 2},            {"useFilter", true},          {"displayName", 2},
        {"refreshHome", false},   {"refreshDms", false},        {"refreshMentions", false},
        {"tcoLength", 22},        {"tcoSLength", 23},           {"tlTracker", true},
        {"autoCorrect", true},    {"autoCapital", true},        {"pushQuickReply", true},
        {"quotesToMentions", true}, {"soundFeedback", true},    {"soundSent", true},
        {"soundHome", false},     {"soundMentions", false},     {"soundDMs", false},
        {"autoPlayGifs", true},   {"autoPlayVideos", false},    {"autoPlayWifiOnly", false},
        {"autoPlayMute", false},  {"inlinePhotosint", 5},       {"autoLink", true},
    };
    return table;
}

class CorvanaFirstRunDefaults : public AppTest {
protected:
    void launch(const CorvanaLaunchDevice& device = currentIPad()) {
        delegate->setDefaults(device);
        kit::UserDefaults::resetAll();  // what the next process reads back from the file
    }
    // Stands in for the level an earlier launch left behind. It has to be stored before launch(),
    // since the upgrade rules compare against it; tests that skip it run without a stored level.
    void storeLevel(int64_t level) { defaults().setInteger(level, "dbVer"); }
};

TEST_F(CorvanaFirstRunDefaults, FirstInstallWritesEveryKeyWithItsTypeAndValue) {
    launch();
    // The count guards the table itself: together with the equal store size checked below, a row
    // dropped here cannot go unnoticed.
    ASSERT_EQ(firstInstall().size(), 57u);
    for (const auto& e : firstInstall()) {
        SCOPED_TRACE(e.key);
        const kit::Value stored = defaults().objectForKey(e.key);
        // The type is compared on its own so that a flag written as the number 1 instead of true
        // is reported as such.
        EXPECT_EQ(stored.type(), e.value.type());
        EXPECT_EQ(stored, e.value);
    }
    // Nothing beyond the table (and the schema level the launch writes later) is stored.
    EXPECT_EQ(defaults().dictionaryRepresentation().size(), 57u);
}

TEST_F(CorvanaFirstRunDefaults, DeviceDependentValues) {
    launch(firstIPadMini());
    EXPECT_EQ(defaults().integerForKey("inlinePhotosint"), 1);
    EXPECT_EQ(defaults().objectForKey("autoPlayGifs"), kit::Value(false));
    EXPECT_EQ(defaults().objectForKey("autoLink"), kit::Value(false));
    EXPECT_EQ(defaults().integerForKey("fontType"), 10);
    EXPECT_EQ(defaults().integerForKey("composeFontSize"), 6);
    EXPECT_EQ(defaults().integerForKey("tweetFontSize"), 6);

    kit::UserDefaults::resetAll();
    // Stored values survive a launch, so these keys must be removed before the second device can
    // have its own values written. The other keys still hold what the first launch wrote and are
    // not checked again.
    for (const auto& key : {"fontType", "composeFontSize", "tweetFontSize", "fuzzyMatching"}) {
        defaults().removeObjectForKey(key);
    }
    // The narrow screen gets 4 and 5 for the two font sizes where the wider devices both get 6,
    // while fontType is back at 18.
    CorvanaLaunchDevice narrow = currentIPad();
    narrow.systemVersion = 10.0;
    narrow.mainScreenWidth = 400;
    narrow.displayModeWidthPixels = 320;
    launch(narrow);
    EXPECT_EQ(defaults().integerForKey("fontType"), 18);
    EXPECT_EQ(defaults().integerForKey("composeFontSize"), 4);
    EXPECT_EQ(defaults().integerForKey("tweetFontSize"), 5);
    EXPECT_EQ(defaults().objectForKey("fuzzyMatching"), kit::Value(false));
}

// Both kept values differ from the first-install ones (useStreaming false, markReadHandler 3), so
// an overwrite would show. Level 32 lies above the levels used in the upgrade cases, yet rotLoc
// still goes from 1 to 2.
TEST_F(CorvanaFirstRunDefaults, UserChoicesSurviveButRotationIsReEnabled) {
    defaults().setBool(true, "useStreaming");
    defaults().setInteger(1, "rotLoc");
    defaults().setInteger(0, "markReadHandler");  // a stored zero is a choice too
    storeLevel(32);
    launch();
    EXPECT_TRUE(defaults().boolForKey("useStreaming"));
    EXPECT_EQ(defaults().objectForKey("markReadHandler"), kit::Value(0));
    EXPECT_EQ(defaults().integerForKey("rotLoc"), 2);
}

// Pairs of neighbouring levels pin where a rule stops: a stored fontSize of 4 becomes 2 at level
// 11 but stays 4 at level 12, and videoProvider changes at 6 but not at 7. For inlinePhotosint the
// stored value and device count too: at level 26, 3 and 4 become 5 and 2 stays, while a low-end
// device keeps its 4.
TEST_F(CorvanaFirstRunDefaults, UpgradeRulesReplaceValuesOlderReleasesLeft) {
    struct Case {
        int64_t level;
        const char* key;
        int64_t stored;
        int64_t after;
        bool lowEnd;
    };
    const std::vector<Case> cases = {
        {11, "fontSize", 4, 2, false},      {12, "fontSize", 4, 4, false},
        {6, "videoProvider", 1, 4, false},  {7, "videoProvider", 1, 1, false},
        {20, "imageProvider", 3, 0, false}, {26, "imageProvider", 3, 3, false},
        {26, "inlinePhotosint", 2, 2, false}, {26, "inlinePhotosint", 4, 5, false},
        {26, "inlinePhotosint", 3, 5, false}, {27, "inlinePhotosint", 4, 4, false},
        {26, "inlinePhotosint", 4, 4, true},  {26, "inlinePhotosint", 2, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " at level " + std::to_string(c.level) + (c.lowEnd ? " low-end" : ""));
        // The store is not emptied between cases, so each one must overwrite both its key and the
        // level before launching.
        defaults().setInteger(c.stored, c.key);
        storeLevel(c.level);
        CorvanaLaunchDevice device = c.lowEnd ? firstIPadMini() : currentIPad();
        launch(device);
        EXPECT_EQ(defaults().integerForKey(c.key), c.after);
    }
}

TEST_F(CorvanaFirstRunDefaults, VoiceOverLeavesQuickButtonsAbsentUntilALaunchWithoutIt) {
    CorvanaLaunchDevice speaking = currentIPad();
    speaking.voiceOverRunning = true;
    launch(speaking);
    EXPECT_TRUE(defaults().objectForKey("quickActionButtons").isNull());
    // The second launch runs on the same store, which shows that an absent key is filled in later
    // and not only on a first install.
    launch();
    EXPECT_EQ(defaults().objectForKey("quickActionButtons"), kit::Value(true));
}

TEST_F(CorvanaFirstRunDefaults, GroupedKeysFollowTheirLeadKey) {
    // The lead present: its followers stay as they are, absent included.
    defaults().setBool(true, "refreshHome");
    defaults().setBool(true, "soundSent");
    // Stored as true, the opposite of the first-install value, so that a launch writing the group
    // again would be caught.
    defaults().setBool(true, "soundHome");
    launch();
    EXPECT_TRUE(defaults().objectForKey("refreshDms").isNull());
    EXPECT_TRUE(defaults().objectForKey("refreshMentions").isNull());
    EXPECT_TRUE(defaults().boolForKey("soundHome"));
    EXPECT_TRUE(defaults().objectForKey("soundDMs").isNull());
}

// Cases sit at the ends of the model ranges: "iPad3,3" is low-end and "iPad3,4" is not. "iPad13,1"
// and "iPad2,5x" show that a partial match on the machine name is not enough, and the family must
// be "iPad" as well.
TEST(CorvanaLaunchDeviceModels, OnlyTheFourOldModelsAreLowEnd) {
    struct Case {
        const char* family;
        const char* machine;
        bool lowEnd;
    };
    for (const auto& c : {Case{"iPad", "iPad1,1", true}, Case{"iPad", "iPad2,1", true}, Case{"iPad", "iPad2,4", true},
                          Case{"iPad", "iPad2,5", true}, Case{"iPad", "iPad2,7", true}, Case{"iPad", "iPad3,1", true},
                          Case{"iPad", "iPad3,3", true}, Case{"iPad", "iPad3,4", false},
                          Case{"iPad", "iPad3,6", false}, Case{"iPad", "iPad2,8", false},
                          Case{"iPad", "iPad4,1", false}, Case{"iPad", "iPad13,1", false},
                          Case{"iPhone", "iPad2,5", false}, Case{"iPad", "iPhone3,1", false},
                          Case{"iPad", "", false}, Case{"iPad", "iPad2,5x", false}}) {
        EXPECT_EQ(CorvanaLaunchDevice::isLowEndIPad(c.family, c.machine), c.lowEnd) << c.family << " " << c.machine;
    }
}

}  // namespace
