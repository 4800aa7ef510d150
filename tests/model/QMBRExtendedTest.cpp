/*
 * Pins the exact wording of the date descriptions against a fixed clock. The fixture sets the
 * current time once, ago() derives dates from it, and the relativeTime setting switches some of
 * the forms between elapsed time and clock time. Strings are compared whole, so leading spaces and
 * plural forms count.
 */
#include <gtest/gtest.h>

#include "kit/foundation/DateFormat.h"
#include "model/QMBRExtended.h"
#include "tests/model/ModelTestSupport.h"

namespace {

using corvana::testing::ModelTest;

class QMBRExtendedTest : public ModelTest {
protected:
    QMBRExtendedTest() {
        // 2026-03-10 14:30:00 in New York (EDT, UTC-4).
        m_clock.setNow(kit::calendar::dateFromComponents({2026, 3, 10, 14, 30, 0}, "America/New_York")
                           .timeIntervalSince1970());
    }
    // A negative argument gives a date in the future, which the rate limit test relies on.
    kit::Date ago(double seconds) const { return kit::Date::now().dateByAddingTimeInterval(-seconds); }
};

TEST_F(QMBRExtendedTest, RelativeFormsAtEveryBoundary) {
    struct Case {
        double ago;
        const char* twitter;
        const char* relative;
        const char* shortTwitter;
        const char* short2;  // relative setting
        const char* bare;    // relative setting
    };
    // The ages sit on both sides of each change of wording. Minutes and hours are cut, not
    // rounded: 2699 s is 44.98 minutes and reads 44, 7199 s is still 1 hour, and 86399 s is 23
    // hours. A date 10 seconds ahead falls into the youngest group.
    const Case cases[] = {
        {-10, "less than 5 seconds ago", "5 seconds ago", "5 secs", "5s", "5"},
        {0.9, "less than 5 seconds ago", "5 seconds ago", "5 secs", "5s", "5"},
        {4, "less than 5 seconds ago", "5 seconds ago", "5 secs", "5s", "5"},
        {5, "less than 10 seconds ago", "10 seconds ago", "10 secs", "10s", "10"},
        {10, "less than 15 seconds ago", "15 seconds ago", "15 secs", "15s", "15"},
        {15, "less than 20 seconds ago", "20 seconds ago", "20 secs", "20s", "20"},
        {20, "half a minute ago", "30 seconds ago", "30 secs", "30s", "30"},
        {29, "half a minute ago", "30 seconds ago", "30 secs", "30s", "30"},
        {30, "less than a minute ago", "1 minute ago", "1 min", "1m", "1"},
        {59, "less than a minute ago", "1 minute ago", "1 min", "1m", "1"},
        {60, "about 1 minute ago", "1 minutes ago", "1 mins", "1m", "1"},
        {119, "about 1 minute ago", "1 minutes ago", "1 mins", "1m", "1"},
        {120, "about 2 minutes ago", "2 minutes ago", "2 mins", "2m", "2"},
        {2699, "about 44 minutes ago", "44 minutes ago", "44 mins", "44m", "44"},
        {2700, "about 1 hour ago", "1 hour ago", "1 hrs", "1h", "1"},
        {7199, "about 1 hour ago", "1 hour ago", "1 hrs", "1h", "1"},
        {7200, "about 2 hour ago", "2 hours ago", "2 hrs", "2h", "2"},
        {3 * 3600, "about 3 hour ago", "3 hours ago", "3 hrs", "3h", "3"},
        {86399, "about 23 hour ago", "23 hours ago", "23 hrs", "23h", "23"},
        // 86400 s before 14:30 on 10 March is 14:30 on 9 March.
        {86400, " 2:30PM Mar 09", "Mar 09", "Mar 09", "Mar 09", "09"},
    };
    // Value 2 selects elapsed time for the last three forms called in the loop.
    setSetting("relativeTime", 2);
    for (const auto& c : cases) {
        const kit::Date d = ago(c.ago);
        EXPECT_EQ(QMBRExtended::descriptionWithTwitterStyle(d), c.twitter) << c.ago;
        EXPECT_EQ(QMBRExtended::descriptionWithQMBRStyleRelative(d), c.relative) << c.ago;
        EXPECT_EQ(QMBRExtended::descriptionWithShortTwitterStyle(d), c.shortTwitter) << c.ago;
        EXPECT_EQ(QMBRExtended::descriptionWithQMBRStyleShort2(d), c.short2) << c.ago;
        EXPECT_EQ(QMBRExtended::descriptionWithQMBRStyleShort(d), c.bare) << c.ago;
        // Under this setting the general style must give the same text as the short one, so the
        // table needs no column for it.
        EXPECT_EQ(QMBRExtended::descriptionWithQMBRStyle(d), c.shortTwitter) << c.ago;
    }
}

TEST_F(QMBRExtendedTest, ClockFormsFollowTheTimeFormatSetting) {
    const kit::Date nineOhFive = ago(5 * 3600 + 25 * 60);  // 09:05 today
    // The clocks changed on 8 March 2026, so 24 hours back from 14:30 is 14:30 on the 9th, with no
    // shifted hour.
    const kit::Date yesterday = ago(86400);
    struct Case {
        int setting;
        const char* short2Today;
        const char* bareToday;
        const char* styleToday;
        const char* short2Yesterday;
        const char* bareYesterday;
    };
    // Value 0 gives the 12-hour clock, 1 drops the AM or PM mark, and an unknown value such as 7
    // behaves like 0. A date from another day shows the day whatever the setting.
    const Case cases[] = {
        {0, " 9:05AM", " 9:05", " 9:05AM", "Mar 09", "09"},
        {1, " 9:05", " 9:05", " 9:05", "Mar 09", "09"},
        {7, " 9:05AM", " 9:05", " 9:05AM", "Mar 09", "09"},
    };
    for (const auto& c : cases) {
        setSetting("relativeTime", c.setting);
        EXPECT_EQ(QMBRExtended::descriptionWithQMBRStyleShort2(nineOhFive), c.short2Today) << c.setting;
        EXPECT_EQ(QMBRExtended::descriptionWithQMBRStyleShort(nineOhFive), c.bareToday) << c.setting;
        EXPECT_EQ(QMBRExtended::descriptionWithQMBRStyle(nineOhFive), c.styleToday) << c.setting;
        EXPECT_EQ(QMBRExtended::descriptionWithQMBRStyleShort2(yesterday), c.short2Yesterday) << c.setting;
        EXPECT_EQ(QMBRExtended::descriptionWithQMBRStyleShort(yesterday), c.bareYesterday) << c.setting;
    }
    // The compact form reads the cache, the bare form the defaults at each call.
    setSetting("relativeTime", 1);
    // Writes the defaults without refreshing the cache, so the two disagree. The compact form
    // still sees 1 and prints the clock; the bare form sees 2 and prints the age, 19500 s or 5
    // full hours.
    defaults().setInteger(2, "relativeTime");
    EXPECT_EQ(QMBRExtended::descriptionWithQMBRStyleShort2(nineOhFive), " 9:05");
    EXPECT_EQ(QMBRExtended::descriptionWithQMBRStyleShort(nineOhFive), "5");
}

TEST_F(QMBRExtendedTest, DatesAndRateLimitWording) {
    EXPECT_EQ(QMBRExtended::descriptionWithDateOnlyStyle(ago(5 * 3600 + 25 * 60)), "Mar 10 2026");
    // The two spaces are a separator and the padding of the one-digit hour.
    EXPECT_EQ(QMBRExtended::descriptionWithDateAndTimeStyle(ago(5 * 3600 + 25 * 60)), "Mar 10 2026  9:05AM");
    {
        // 14:30 in New York is 18:30 UTC and 03:30 the next day in Tokyo, so the date must follow
        // the current time zone. The block ends the override before the New York times below.
        kit::ScopedLocale tokyo({.timeZone = std::string("Asia/Tokyo")});
        EXPECT_EQ(QMBRExtended::descriptionWithDateOnlyStyle(ago(0)), "Mar 11 2026");
    }
    struct Case {
        double ahead;
        const char* text;
    };
    // Past moments read "soon", while exactly now counts as 0 seconds. From a full day on, the
    // clock form takes over.
    const Case cases[] = {{-30, "soon"},          {-1, "soon"},          {0, "about 0 seconds"},
                          {59, "about 59 seconds"}, {60, "about 1 minutes"}, {3599, "about 59 minutes"},
                          {3600, "about 1 hours"},  {86399, "about 23 hours"}, {86400, " 2:30PM Mar 11"}};
    for (const auto& c : cases) {
        EXPECT_EQ(QMBRExtended::descriptionWithRateLimitRemaining(ago(-c.ahead)), c.text) << c.ahead;
    }
}

TEST_F(QMBRExtendedTest, AbsurdDatesGiveTextNotACrash) {
    // Comparisons with NaN are false, so it passes by range checks, and converting a double too
    // large for an integer type is undefined in C++. These inputs reach both hazards; any text
    // that is not empty will do.
    for (double t : {1e300, -1e300, std::nan(""), 0.0}) {
        EXPECT_FALSE(QMBRExtended::descriptionWithTwitterStyle(kit::Date(t)).empty());
        EXPECT_FALSE(QMBRExtended::descriptionWithRateLimitRemaining(kit::Date(t)).empty());
    }
}

}  // namespace
