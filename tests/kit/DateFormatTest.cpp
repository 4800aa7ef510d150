/*
 * Pins how instants become text and calendar fields and how text becomes instants again, through
 * three routes: POSIX-style directives, ICU-style patterns and calendar arithmetic. Expected
 * instants are seconds since 1970 in UTC, so a wrong zone shows up as a shift of whole or half
 * hours. Calls that name no zone or locale use the defaults that a ScopedLocale injects, so those
 * expectations hold only inside its block. Unreadable text must give nullopt instead of a nearby
 * date.
 */
#include <gtest/gtest.h>

#include "kit/foundation/DateFormat.h"
#include "kit/foundation/Locale.h"

using kit::Date;
namespace df = kit::dateformat;
namespace cal = kit::calendar;

namespace {
const Date kTweetTime(1219842525);  // Wed Aug 27 13:08:45 UTC 2008
}

TEST(TwitterDate, ReadsTheOffsetAndFormatsInUtc) {
    EXPECT_EQ(df::parseTwitterDate("Wed Aug 27 13:08:45 +0000 2008"), kTweetTime);
    // The offset is subtracted to reach UTC: 06:08:45 at -0700 and 18:38:45 at +05:30 are both
    // 13:08:45. Letter case and a colon in the offset make no difference.
    EXPECT_EQ(df::parseTwitterDate("Wed Aug 27 06:08:45 -0700 2008"), kTweetTime);
    EXPECT_EQ(df::parseTwitterDate("wed AUG 27 18:38:45 +05:30 2008"), kTweetTime);
    EXPECT_EQ(df::parseTwitterDate("Thu Feb 29 00:00:00 +0000 2024"), Date(1709164800));
    EXPECT_EQ(df::formatTwitterDate(kTweetTime), "Wed Aug 27 13:08:45 +0000 2008");
    // Fractions of a second are cut, not rounded: 45.999 still prints as 45.
    EXPECT_EQ(df::formatTwitterDate(Date(kTweetTime.timeIntervalSince1970() + 0.999)),
              "Wed Aug 27 13:08:45 +0000 2008");
}

TEST(TwitterDate, RoundTripsInAnotherZoneUnderANonEnglishLocale) {
    // The German locale must not leak into this format: day and month names stay English, or the
    // text could not be read back. The zone does apply, giving 18:38:45 +0530.
    kit::ScopedLocale scoped({.timeZone = "Asia/Kolkata", .locale = "de_DE"});
    const std::string text = df::formatPosix(kTweetTime, df::kTwitterFormat);
    EXPECT_EQ(text, "Wed Aug 27 18:38:45 +0530 2008");
    EXPECT_EQ(df::parsePosix(text, df::kTwitterFormat), kTweetTime);
    EXPECT_EQ(df::parseTwitterDate("Wed Aug 27 13:08:45 +0000 2008"), kTweetTime);

    kit::setDefaultTimeZone("America/New_York");  // daylight saving in force
    EXPECT_EQ(df::formatPosix(kTweetTime, df::kTwitterFormat), "Wed Aug 27 09:08:45 -0400 2008");
    // The offset belongs to the date being formatted, so in the same zone a February instant gets
    // -0500 where the August one got -0400.
    const Date winter(1233500000);  // February 2009
    const std::string winterText = df::formatPosix(winter, df::kTwitterFormat);
    EXPECT_EQ(winterText, "Sun Feb 01 09:53:20 -0500 2009");
    EXPECT_EQ(df::parsePosix(winterText, df::kTwitterFormat), winter);
}

TEST(TwitterDate, UnreadableTextIsNothing) {
    // Each entry breaks one rule, such as a missing year, an unsigned offset, or text after the
    // end. Days and minutes out of range are refused, not rolled over: February 30 does not become
    // March 2.
    for (const char* bad : {"", "Wed Aug 27 13:08:45 +0000", "Wed Foo 27 13:08:45 +0000 2008",
                            "Wed Aug 32 13:08:45 +0000 2008", "Fri Feb 30 13:08:45 +0000 2009",
                            "Wed Aug 27 25:08:45 +0000 2008", "Wed Aug 27 13:60:45 +0000 2008",
                            "Wed Aug 27 13:08:45 0000 2008", "Wed Aug 27 13:08:45 +0000 2008 extra",
                            "2008-08-27T13:08:45Z", "Wed Aug 27 13:08:45 +2500 2008"})
        EXPECT_EQ(df::parseTwitterDate(bad), std::nullopt) << bad;
}

// The service's form is read by hand; whatever the text, the result is the general parser's.
TEST(TwitterDate, ReadsAsTheGeneralParserDoes) {
    // 23:30 plus an hour and a half is 01:00 on January 1, 2000, so the offset has to carry
    // through day, month and year.
    EXPECT_EQ(df::parseTwitterDate("Fri Dec 31 23:30:00 -0130 1999"), Date(946688400));  // next day in UTC
    for (const char* text : {"Wed Aug 27 13:08:45 +0000 2008", "Sat Jan 01 00:00:00 +0000 1970",
                             "Fri Dec 31 23:30:00 -0130 1999", "Tue Feb 29 12:00:00 +0000 2000",
                             "Mon Feb 29 12:00:00 +0000 1900", "Wed Aug 27 13:08:60 +0000 2008",
                             "Wed Aug 27 23:59:59 +2359 2008", "Wed Aug 27 13:08:45 -0060 2008",
                             "Sun Aug 27 13:08:45 +0000 2008", "Wed aug 27 13:08:45 +0000 2008",
                             "Wed Aug 00 13:08:45 +0000 2008", "Wed Aug 2x 13:08:45 +0000 2008",
                             "Wed Aug 27 13:08:45 +0000 0000", "Wed Aug 27 13:08:45 *0000 2008"}) {
        // This demands agreement, not a particular answer, for odd input such as second 60, a
        // weekday that contradicts the date or the year 0000. A change to either parser has to
        // keep the two in step.
        EXPECT_EQ(df::parseTwitterDate(text), df::parsePosix(text, df::kTwitterFormat, "UTC")) << text;
    }
}

TEST(PosixFormat, ClockDirectivesInTheInjectedZone) {
    kit::ScopedLocale scoped({.timeZone = "America/Los_Angeles", .locale = "fr_FR"});
    const Date morning(1219853325);  // 09:08:45 in Los Angeles
    EXPECT_EQ(df::formatPosix(morning, "%l:%M %p|%k|%I|%e|%j|%a %A %b %B|%y %C|%u %w|%%|%q"),
              " 9:08 AM| 9|09|27|240|Wed Wednesday Aug August|08 20|3 3|%|%q");
    EXPECT_EQ(df::formatPosix(morning, "%F %T %z %Z"), "2008-08-27 09:08:45 -0700 PDT");
    EXPECT_EQ(df::formatPosix(morning, "%D %R %s"), "08/27/08 09:08 1219853325");
    // A zone passed in the call wins over the injected one.
    EXPECT_EQ(df::formatPosix(kTweetTime, "%F %T", "UTC"), "2008-08-27 13:08:45");

    // With no zone in the text, the injected one applies: 9:08 pm in Los Angeles is 04:08 UTC the
    // next day. In the following check the UTC read by %Z overrides it.
    EXPECT_EQ(df::parsePosix("8/27/08  9:08 pm", "%m/%d/%y %l:%M %p"), Date(1219896480));
    EXPECT_EQ(df::parsePosix("2008-08-27 12:00:00 UTC", "%Y-%m-%d %H:%M:%S %Z"), Date(1219838400));
    EXPECT_EQ(df::parsePosix("1219842525", "%s"), kTweetTime);
}

TEST(PatternFormat, PlatformPatternsInZoneAndLocale) {
    EXPECT_EQ(df::format(kTweetTime, "yyyy-MM-dd HH:mm:ss", "Europe/Berlin", "en_US"), "2008-08-27 15:08:45");
    EXPECT_EQ(df::format(kTweetTime, "h:mm a", "Europe/Berlin", "en_US"), "3:08 PM");
    EXPECT_EQ(df::format(kTweetTime, "MMM dd, yyyy HH:mm", "UTC", "en_US"), "Aug 27, 2008 13:08");
    EXPECT_EQ(df::format(kTweetTime, "EEEE d. MMMM", "UTC", "de_DE"), "Mittwoch 27. August");
    {
        kit::ScopedLocale scoped({.timeZone = "Asia/Tokyo", .locale = "en_GB"});
        // The 00 in the pattern is literal text, so the 45 seconds are lost and the output reads
        // 22:08:00.
        EXPECT_EQ(df::format(kTweetTime, "yyyy-MM-dd HH:mm:00 Z"), "2008-08-27 22:08:00 +0900");
    }

    // The offset in the text fixes the instant: 22:30 at +0100 is 21:30 UTC, the same moment as in
    // the next check, where the zone is an argument.
    EXPECT_EQ(df::parse("2024-03-01 22:30:00 +0100", "yyyy-MM-dd HH:mm:00 Z"), Date(1709328600));
    EXPECT_EQ(df::parse("2024-03-01 21:30", "yyyy-MM-dd HH:mm", "UTC"), Date(1709328600));
    for (const char* bad : {"2024-02-30 10:00", "2024-03-01 21:30 trailing", "yesterday", ""})
        EXPECT_EQ(df::parse(bad, "yyyy-MM-dd HH:mm", "UTC"), std::nullopt) << bad;
}

TEST(PatternFormat, LocalizedStyles) {
    EXPECT_EQ(df::formatStyle(kTweetTime, df::Style::Medium, df::Style::None, "UTC", "en_US"), "Aug 27, 2008");
    EXPECT_EQ(df::formatStyle(kTweetTime, df::Style::Medium, df::Style::None, "UTC", "de_DE"), "27.08.2008");
    EXPECT_EQ(df::formatStyle(kTweetTime, df::Style::None, df::Style::Short, "UTC", "de_DE"), "13:08");
    // ICU separates the day period with a narrow no-break space.
    EXPECT_EQ(df::formatStyle(kTweetTime, df::Style::Short, df::Style::Short, "America/Chicago", "en_US"),
              "8/27/08, 8:08\u202FAM");
    // With neither a date nor a time style there is nothing to show, and the result is empty.
    EXPECT_EQ(df::formatStyle(kTweetTime, df::Style::None, df::Style::None), "");
}

TEST(Calendar, ComponentsStartOfDayAndDayDifferences) {
    // The last field is the weekday, where Wednesday is 4 and Thursday 5, so the count starts with
    // Sunday as 1.
    EXPECT_EQ(cal::components(kTweetTime, "UTC"), (cal::Components{2008, 8, 27, 13, 8, 45, 4}));
    // Already Thursday in Tokyo.
    EXPECT_EQ(cal::components(Date(1219867200), "Asia/Tokyo"), (cal::Components{2008, 8, 28, 5, 0, 0, 5}));

    // The spring-forward day in New York begins at 05:00 UTC, the next one at 04:00 UTC.
    const Date noon(1710086400);  // 2024-03-10 12:00 EDT
    EXPECT_EQ(cal::startOfDay(noon, "America/New_York"), Date(1710046800));
    // The argument is 13:00 on March 11. Its midnight comes 23 hours after the previous one, so
    // stepping back by whole 86400-second days would miss it.
    EXPECT_EQ(cal::startOfDay(Date(1710046800 + 86400 * 1.5), "America/New_York"), Date(1710046800 + 86400 - 3600));
    EXPECT_EQ(cal::secondsFromGMT(noon, "America/New_York"), -4 * 3600);

    EXPECT_EQ(cal::daysBetween(Date(1710046800), noon, "America/New_York"), 0);
    // Midnights crossed are counted, not elapsed time: one second before midnight to noon is a
    // full day, though only about eleven hours pass. The sign follows the order of the arguments.
    EXPECT_EQ(cal::daysBetween(Date(1710046800 - 1), noon, "America/New_York"), 1);
    EXPECT_EQ(cal::daysBetween(noon, Date(1710046800 - 1), "America/New_York"), -1);
    // Two hours earlier is the same day in New York but the day before in Tokyo.
    EXPECT_EQ(cal::daysBetween(noon, Date(1710079200), "America/New_York"), 0);
    // In Tokyo the two instants are 01:00 on March 11 and 23:00 on March 10.
    EXPECT_EQ(cal::daysBetween(noon, Date(1710079200), "Asia/Tokyo"), -1);

    // The weekday is passed as 0 though the day is a Wednesday, so it plays no part in the result.
    EXPECT_EQ(cal::dateFromComponents({2008, 8, 27, 13, 8, 45, 0}, "UTC"), kTweetTime);
    // Unlike the parsers, this conversion rolls over: month 13 of 2023 becomes January 2024.
    EXPECT_EQ(cal::dateFromComponents({2023, 13, 1, 0, 0, 0, 0}, "UTC"), Date(1704067200));  // 2024-01-01
    {
        kit::ScopedLocale scoped({.timeZone = "Europe/Berlin"});
        EXPECT_EQ(cal::dateFromComponents({2008, 8, 27, 15, 8, 45, 0}), kTweetTime);
    }
}
