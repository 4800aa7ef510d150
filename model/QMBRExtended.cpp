/*
 * Turns a point in time into the age, clock and date texts the screens show. The relative forms
 * take the whole seconds between the date and now and walk rising limits such as 60, 2700 and
 * 86400, where the first match wins, so the order of the tests matters. Below a minute a shared
 * row lookup picks from the six texts each form supplies; from a day on, a date text takes over.
 * Three of the forms first consult a user setting to choose between clock and relative wording.
 */
#include "model/QMBRExtended.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "kit/foundation/DateFormat.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRConfiguration.h"

namespace QMBRExtended {
namespace {

constexpr int32_t kDay = 86400;

// Whole seconds since 1970; dates beyond any sensible range are held at its ends.
int64_t wholeSeconds(double t) {
    // Clamping does not catch a NaN, and casting one to an integer is undefined, so a date that is
    // not finite counts as 0, the start of 1970.
    if (!std::isfinite(t)) return 0;
    // The limit fits int64_t with room to spare: even two dates at opposite ends differ by 1.8e16,
    // so the subtraction in secondsBetween cannot overflow.
    constexpr double kLimit = 9.0e15;
    return static_cast<int64_t>(std::clamp(t, -kLimit, kLimit));
}

// Seconds from a to b as the 32-bit number the wordings work with.
int32_t secondsBetween(double a, double b) {
    // The unsigned step keeps the low 32 bits of the difference. A signed 32-bit count reaches
    // about 68 years either way; a longer span wraps round.
    return static_cast<int32_t>(static_cast<uint32_t>(wholeSeconds(b) - wholeSeconds(a)));
}

int32_t elapsed(kit::Date date) { return secondsBetween(date.timeIntervalSince1970(), kit::Date::now().timeIntervalSince1970()); }

// The six rows below a minute: below 5, 5-9, 10-14, 15-19, 20-29, 30-59.
size_t secondsRow(int32_t s) {
    // A row's text names its upper bound, so 7 seconds gives row 1, "10s" in short2. Each rows
    // array must keep six entries in this order. Negative ages land in row 0.
    if (s < 5) return 0;
    if (s < 10) return 1;
    if (s < 15) return 2;
    if (s < 20) return 3;
    if (s < 30) return 4;
    return 5;
}

int32_t minutes(int32_t s) { return s / 60; }
// Relative forms switch to hours at 2700 seconds, where plain division would still give 0. So 2700
// to 7199 counts as 1 hour, and 7200 as 2.
int32_t hoursAtLeastOne(int32_t s) { return s / 3600 < 2 ? 1 : s / 3600; }

std::string fmt(kit::Date date, const char* pattern) { return kit::dateformat::formatPosix(date, pattern); }
std::string num(int32_t n) { return std::to_string(n); }

int64_t relativeTimeSetting() { return kit::UserDefaults::standardUserDefaults().integerForKey("relativeTime"); }

std::string short2(kit::Date date, int64_t setting) {
    const int32_t s = elapsed(date);
    // The limit is 24 elapsed hours, not midnight: a date from 23:00 seen at 08:00 next morning is
    // 32400 seconds old and still shows its clock time.
    if (setting == 1) return s < kDay ? fmt(date, "%k:%M") : fmt(date, "%b %d");
    if (setting == 2) {
        static constexpr std::array<const char*, 6> rows = {"5s", "10s", "15s", "20s", "30s", "1m"};
        if (s < 60) return rows[secondsRow(s)];
        if (s < 2700) return num(minutes(s)) + "m";
        if (s < kDay) return num(hoursAtLeastOne(s)) + "h";
        return fmt(date, "%b %d");
    }
    return s < kDay ? fmt(date, "%l:%M%p") : fmt(date, "%b %d");
}

}  // namespace

std::string descriptionWithTwitterStyle(kit::Date date) {
    static constexpr std::array<const char*, 6> rows = {
        "less than 5 seconds ago", "less than 10 seconds ago", "less than 15 seconds ago",
        "less than 20 seconds ago", "half a minute ago",      "less than a minute ago"};
    const int32_t s = elapsed(date);
    if (s < 60) return rows[secondsRow(s)];
    if (s < 120) return "about " + num(minutes(s)) + " minute ago";
    if (s < 2700) return "about " + num(minutes(s)) + " minutes ago";
    if (s < kDay) return "about " + num(hoursAtLeastOne(s)) + " hour ago";
    return fmt(date, "%l:%M%p %b %d");
}

std::string descriptionWithQMBRStyleRelative(kit::Date date) {
    static constexpr std::array<const char*, 6> rows = {"5 seconds ago",  "10 seconds ago", "15 seconds ago",
                                                        "20 seconds ago", "30 seconds ago", "1 minute ago"};
    const int32_t s = elapsed(date);
    if (s < 60) return rows[secondsRow(s)];
    if (s < 2700) return num(minutes(s)) + " minutes ago";
    if (s < 7200) return "1 hour ago";
    // The test above has taken everything below 7200, so this division gives at least 2 and needs
    // no hoursAtLeastOne.
    if (s < kDay) return num(s / 3600) + " hours ago";
    return fmt(date, "%b %d");
}

std::string descriptionWithShortTwitterStyle(kit::Date date) {
    static constexpr std::array<const char*, 6> rows = {"5 secs", "10 secs", "15 secs", "20 secs", "30 secs", "1 min"};
    const int32_t s = elapsed(date);
    if (s < 60) return rows[secondsRow(s)];
    if (s < 2700) return num(minutes(s)) + " mins";
    if (s < kDay) return num(hoursAtLeastOne(s)) + " hrs";
    return fmt(date, "%b %d");
}

std::string descriptionWithQMBRStyleShort2(kit::Date date) {
    return short2(date, QMBRConfiguration::instance().timeFormat());
}

std::string descriptionWithQMBRStyleShort(kit::Date date) {
    const int64_t setting = relativeTimeSetting();
    const int32_t s = elapsed(date);
    // From a day on, this form shrinks to the day of the month alone, where short2 also gives the
    // month.
    if (setting == 1) return s < kDay ? fmt(date, "%k:%M") : fmt(date, "%d");
    if (setting == 2) {
        static constexpr std::array<const char*, 6> rows = {"5", "10", "15", "20", "30", "1"};
        if (s < 60) return rows[secondsRow(s)];
        if (s < 2700) return num(minutes(s));
        if (s < kDay) return num(hoursAtLeastOne(s));
        return fmt(date, "%d");
    }
    return s < kDay ? fmt(date, "%l:%M") : fmt(date, "%d");
}

std::string descriptionWithQMBRStyle(kit::Date date) {
    const int64_t setting = relativeTimeSetting();
    // Passing 1 outright keeps short2 on its clock branch, whatever the cached timeFormat holds.
    if (setting == 1) return short2(date, 1);
    if (setting == 2) return descriptionWithShortTwitterStyle(date);
    return elapsed(date) < kDay ? fmt(date, "%l:%M%p") : fmt(date, "%b %d");
}

std::string descriptionWithDateOnlyStyle(kit::Date date) { return fmt(date, "%b %d %Y"); }

std::string descriptionWithDateAndTimeStyle(kit::Date date) { return fmt(date, "%b %d %Y %l:%M%p"); }

std::string descriptionWithRateLimitRemaining(kit::Date date) {
    // The arguments run from now to the date, the reverse of elapsed, so a positive result is time
    // still ahead and a reset already past is negative. Division drops the remainder: 150 seconds
    // reads "about 2 minutes".
    const int32_t r = secondsBetween(kit::Date::now().timeIntervalSince1970(), date.timeIntervalSince1970());
    if (r < 0) return "soon";
    if (r < 60) return "about " + num(r) + " seconds";
    if (r < 3600) return "about " + num(r / 60) + " minutes";
    if (r < kDay) return "about " + num(r / 3600) + " hours";
    return fmt(date, "%l:%M%p %b %d");
}

}  // namespace QMBRExtended
