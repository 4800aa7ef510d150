/*
 * Checks the settings, reading positions and rate-limit record that the rest of the program gets
 * through shared instances. Settings are copied from the user defaults when the configuration is
 * first used and again on reload, so tests write the defaults before asking for the instance. The
 * refresh interval, fetch count and column widths are static and worked out on each call, so they
 * follow a change without a reload.
 */
#include <gtest/gtest.h>

#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRPosition.h"
#include "model/QMBRRateLimit.h"
#include "model/QMBRStatus.h"
#include "tests/model/ModelTestSupport.h"

namespace {

using corvana::testing::ModelTest;

class QMBRConfigurationTest : public ModelTest {};

TEST_F(QMBRConfigurationTest, FirstStartTurnsMarkersOnAndLeavesTheRestAtZero) {
    auto& c = QMBRConfiguration::instance();
    EXPECT_TRUE(c.scrollToMarker());
    EXPECT_TRUE(c.showMarker());
    EXPECT_EQ(c.fontSize(), 0);
    EXPECT_EQ(c.timeFormat(), 0);
    EXPECT_FALSE(c.autoLink());
    EXPECT_FALSE(c.showHiddenMetadata());
    // Written to the file, so the next launch sees them as the user's.
    kit::UserDefaults::resetAll();
    EXPECT_TRUE(defaults().boolForKey("showMarker"));
}

TEST_F(QMBRConfigurationTest, UserChoiceOfNoMarkerSurvivesARestart) {
    // A stored false differs from a missing key: only the missing key is turned on at first start.
    defaults().setBool(false, "scrollToMarker");
    defaults().setBool(false, "showMarker");
    auto& c = QMBRConfiguration::instance();
    EXPECT_FALSE(c.scrollToMarker());
    EXPECT_FALSE(c.showMarker());
}

TEST_F(QMBRConfigurationTest, ReloadReadsEverySettingUnderItsKey) {
    // Several keys do not match their getters: relativeTime feeds timeFormat and rotLoc feeds
    // rotate. The two ext keys hold integers but are read as flags, so 2 is true and 0 is false.
    const std::pair<const char*, int> ints[] = {
        {"fontSize", 3},     {"composeFontSize", 4}, {"uiThemeUse", 10},   {"inlinePhotosint", 2},
        {"avatarStyles", 1}, {"rotLoc", 5},          {"displayName", 6},   {"relativeTime", 1},
        {"markReadHandler", 7}, {"fontType", 18},     {"extAltText", 2},    {"extHashtag", 0}};
    for (auto [k, v] : ints) defaults().setInteger(v, k);
    for (const char* k : {"boldUser", "autoExpand", "easterEggs", "autoLink", "autoPlayVideos", "autoPlayGifs",
                          "autoPlayWifiOnly", "autoPlayMute", "quotedTweets", "muffleRetweets", "showHiddenMetadata",
                          "quickActionButtons", "showMoreTweetMode"}) {
        defaults().setBool(true, k);
    }
    auto& c = QMBRConfiguration::instance();
    EXPECT_EQ(c.fontSize(), 3);
    // Reads the same stored number as fontSize.
    EXPECT_EQ(c.textSize(), 3);
    EXPECT_EQ(c.composeTextSize(), 4);
    EXPECT_EQ(c.theme(), 10);
    EXPECT_EQ(c.inlineImages(), 2);
    EXPECT_EQ(c.avatarStyle(), 1);
    EXPECT_EQ(c.rotate(), 5);
    EXPECT_EQ(c.displayName(), 6);
    EXPECT_EQ(c.timeFormat(), 1);
    EXPECT_EQ(c.markReadHandler(), 7);
    EXPECT_EQ(c.fontType(), 18);
    EXPECT_TRUE(c.accessibilityAltText());
    EXPECT_FALSE(c.accessibilityHashtag());
    for (bool b : {c.boldUser(), c.autoExpand(), c.easterEggs(), c.autoLink(), c.autoPlayVideos(), c.autoPlayGifs(),
                   c.autoPlayWifiOnly(), c.autoPlayMute(), c.quotedTweets(), c.muffleRetweets(),
                   c.showHiddenMetadata(), c.quickActionButtons(), c.showMoreTweetMode()}) {
        EXPECT_TRUE(b);
    }
    // Cached until the next reload; an absurd number reads 0.
    defaults().setInteger(int64_t(1) << 40, "fontSize");
    EXPECT_EQ(c.fontSize(), 3);
    // The stored number, 2 to the power of 40, does not fit 32 bits. It becomes 0 and is not
    // clamped to the largest value.
    c.reload();
    EXPECT_EQ(c.fontSize(), 0);
}

TEST_F(QMBRConfigurationTest, RefreshIntervalAndFetchCountTables) {
    // The stored number is an index into a table, so 5 means 300 seconds. Indexes outside the
    // table give 0, the same as index 0.
    const std::pair<int64_t, int32_t> intervals[] = {{0, 0},   {1, 60},  {2, 90}, {3, 120},  {4, 180},  {5, 300},
                                                     {6, 600}, {7, 900}, {8, 1800}, {9, 0}, {-1, 0}, {1LL << 40, 0}};
    for (auto [stored, seconds] : intervals) {
        defaults().setInteger(stored, "refreshInterval");
        EXPECT_EQ(QMBRConfiguration::refreshIntervalSeconds(), seconds) << stored;
    }
    // Here index 0 means 20, so an index out of range, which gives 0, can be told from the first
    // entry.
    const std::pair<int64_t, int32_t> counts[] = {{0, 20}, {1, 50}, {2, 100}, {3, 200}, {4, 0}, {-1, 0}};
    for (auto [stored, tweets] : counts) {
        defaults().setInteger(stored, "fetchCount");
        EXPECT_EQ(QMBRConfiguration::fetchCount(), tweets) << stored;
    }
    // A missing key reads as index 0 and therefore gives 20, not 0.
    defaults().removeObjectForKey("fetchCount");
    EXPECT_EQ(QMBRConfiguration::fetchCount(), 20);
}

TEST_F(QMBRConfigurationTest, ColumnWidthsFromTheWindow) {
    // Up to 320 the column is the whole window; above that 84 points go: 1024 - 84 = 940. One
    // point past the limit the column is therefore narrower, 321 - 84 = 237.
    const std::pair<double, double> widths[] = {{1024, 940}, {320, 320}, {300, 300}, {321, 237}, {768, 684}};
    kit::Size window;
    // The lambda refers to the local window, so changing it is enough for the next call. The
    // source has to be cleared before window goes out of scope.
    QMBRConfiguration::setWindowSizeSource([&] { return window; });
    for (auto [w, column] : widths) {
        window = {w, 700};
        EXPECT_EQ(QMBRConfiguration::getScreenWidth(), column) << w;
        EXPECT_EQ(QMBRConfiguration::getFullScreenWidth(), w);
        EXPECT_EQ(QMBRConfiguration::getScreenHeight(), 700);
    }
    QMBRConfiguration::setWindowSizeSource(nullptr);
    // With no source set the width is 0.
    EXPECT_EQ(QMBRConfiguration::getFullScreenWidth(), 0);
}

TEST_F(QMBRConfigurationTest, ReadingPositionsPerAccountAndTimeline) {
    auto& p = QMBRPosition::instance();
    signInAs("anna");
    EXPECT_FALSE(p.getPositionForTimeline("QMBRHomeViewController"));
    p.setPositionForTimeline("QMBRHomeViewController", "1000");
    p.setPositionForTimeline("QMBRMentionsViewController", "7");
    p.setPositionForTimeline("QMBRHomeViewController", std::nullopt);  // keeps the old one
    EXPECT_EQ(p.getPositionForTimeline("QMBRHomeViewController"), "1000");
    // The key joins timeline and account name, which keeps one account's positions apart from
    // another's.
    EXPECT_EQ(defaults().stringForKey("position_QMBRHomeViewController_anna"), "1000");

    signInAs("bob");
    EXPECT_FALSE(p.getPositionForTimeline("QMBRHomeViewController"));
    p.setPositionForTimeline("QMBRHomeViewController", "2000");
    signInAs("anna");
    EXPECT_EQ(p.getPositionForTimeline("QMBRHomeViewController"), "1000");
    EXPECT_EQ(p.getPositionForTimeline("QMBRMentionsViewController"), "7");

    // Builds a timeline row that carries nothing but a status id.
    auto row = [](const char* id) {
        auto m = QMBRMessage::init();
        m->setStatusId(id);
        return QMBRStatus::initWithMessage(m);
    };
    EXPECT_TRUE(p.shouldScrollToPosition({}, "1000"));
    // Ids are compared whole: "10000" begins with "1000" but is not a match, so scrolling is still
    // wanted.
    EXPECT_TRUE(p.shouldScrollToPosition({row("999"), row("10000")}, "1000"));
    // Once a row with the saved id is in the list, the answer turns to false.
    EXPECT_FALSE(p.shouldScrollToPosition({row("999"), row("1000")}, "1000"));
}

TEST_F(QMBRConfigurationTest, RateLimitRecordStartsEmptyAndKeepsWhatIsSet) {
    auto& r = QMBRRateLimit::instance();
    EXPECT_EQ(r.rate_limit(), 0);
    EXPECT_EQ(r.rate_limit_remaining(), 0);
    // The reset time starts absent, which is different from a date of zero.
    EXPECT_FALSE(r.rate_limit_reset());
    r.setRate_limit(180);
    r.setRate_limit_remaining(3);
    r.setRate_limit_reset(kit::Date(1767226500.0));
    // Read through instance() again rather than r, to show that every caller gets the same record.
    EXPECT_EQ(QMBRRateLimit::instance().rate_limit(), 180);
    EXPECT_EQ(QMBRRateLimit::instance().rate_limit_remaining(), 3);
    EXPECT_EQ(QMBRRateLimit::instance().rate_limit_reset(), kit::Date(1767226500.0));
}

}  // namespace
