#pragma once
// Formatting and parsing of kit::Date, and calendar arithmetic, in a time zone and locale that
// default to kit::defaultTimeZone() and kit::currentLocale(). An empty zone or locale argument
// means that default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/Date.h"

namespace kit {
namespace dateformat {

// Twitter's "created_at" form: "Wed Aug 27 13:08:45 +0000 2008".
inline constexpr std::string_view kTwitterFormat = "%a %b %d %H:%M:%S %z %Y";

// C-library style patterns ("%a %b %d %H:%M:%S %z %Y", "%l:%M %p"). Day and month names, AM/PM
// and %c/%x/%X are always those of the C locale (English), whatever the process or current
// locale, because these texts are exchanged with servers. %Z is the zone's English short name.
// Supported: %a %A %b %B %c %C %d %D %e %F %h %H %I %j %k %l %m %M %n %p %P %r %R %s %S %t %T %u
// %w %x %X %y %Y %z %Z %%; any other directive is copied as written.
std::string formatPosix(Date date, std::string_view format, std::string_view timeZone = {});
// The inverse for the same directives (%Z accepts letters and reads "UTC", "GMT" and "Z" as
// offset zero; other names are skipped and the zone argument applies). Names match regardless of
// case. White space in the format matches any run of white space, including none. A numeric %z
// decides the instant; without one the fields are read in the zone. nullopt when the text does
// not match in full (trailing white space aside) or names an impossible date such as 31 April.
std::optional<Date> parsePosix(std::string_view text, std::string_view format, std::string_view timeZone = {});

// Twitter's form in UTC, and its reader (any numeric offset is honoured).
std::string formatTwitterDate(Date date);
std::optional<Date> parseTwitterDate(std::string_view text);

// ICU / platform patterns ("yyyy-MM-dd HH:mm:ss", "h:mm a", "MMM dd, yyyy HH:mm") in the zone
// and locale. Parsing is strict and must consume the whole text.
std::string format(Date date, std::string_view pattern, std::string_view timeZone = {}, std::string_view locale = {});
std::optional<Date> parse(std::string_view text, std::string_view pattern, std::string_view timeZone = {},
                          std::string_view locale = {});

enum class Style { None, Short, Medium, Long, Full };
// The locale's own date and time forms ("Aug 27, 2008, 1:08 PM" for medium/short in en_US).
std::string formatStyle(Date date, Style dateStyle, Style timeStyle, std::string_view timeZone = {},
                        std::string_view locale = {});

}  // namespace dateformat

namespace calendar {

// Gregorian fields of an instant in a zone. month 1-12, weekday 1 (Sunday) to 7 (Saturday).
struct Components {
    int32_t year = 1970;
    int32_t month = 1;
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t weekday = 5;
    bool operator==(const Components&) const = default;
};

Components components(Date date, std::string_view timeZone = {});
// The instant of the fields (weekday ignored) in the zone; out-of-range fields carry over
// (month 13 is January of the next year), as calendar arithmetic wants.
Date dateFromComponents(const Components& fields, std::string_view timeZone = {});
// The first instant of the date's day in the zone.
Date startOfDay(Date date, std::string_view timeZone = {});
// Whole calendar days from a's day to b's day in the zone (negative when b is earlier).
int32_t daysBetween(Date a, Date b, std::string_view timeZone = {});
// The zone's offset from UTC at the instant, in seconds (daylight saving included).
int32_t secondsFromGMT(Date date, std::string_view timeZone = {});

}  // namespace calendar
}  // namespace kit
