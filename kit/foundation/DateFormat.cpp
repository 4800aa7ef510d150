/*
 * Turns dates into text and back, in two families: strftime-like formats handled by hand with
 * fixed English names, and ICU patterns and styles that follow a locale. Hand formatting splits a
 * date into Fields through a calendar cached per thread, then writes them directive by directive.
 * Hand parsing collects values into Parsed first and combines them only once the whole text has
 * matched, since their order in the text varies. The calendar functions share the same field
 * splitting and day arithmetic. An empty zone or locale name means the current default.
 */
#include "kit/foundation/DateFormat.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "kit/foundation/Locale.h"

namespace kit {
namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",
                                                      "May",     "June",     "July",      "August",
                                                      "September", "October", "November", "December"};

icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

// The caller owns the zone. Callers release it into an ICU object that adopts it and deletes it
// later.
std::unique_ptr<icu::TimeZone> zoneFor(std::string_view name) {
    const std::string id = name.empty() ? defaultTimeZone() : std::string(name);
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(toUnicode(id)));
}

icu::Locale localeFor(std::string_view name) {
    const std::string id = name.empty() ? currentLocale() : std::string(name);
    return icu::Locale(id.c_str());
}

std::unique_ptr<icu::Calendar> calendarFor(std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, hence the release.
    auto cal = std::make_unique<icu::GregorianCalendar>(zoneFor(timeZone).release(), icu::Locale("en_US_POSIX"), status);
    // The proleptic Gregorian calendar throughout, like the C library.
    cal->setGregorianChange(-INFINITY, status);
    return cal;
}

// Floors to whole seconds, so times before 1970 round down too: -0.5 becomes -1000 ms, where
// truncation would give 0.
UDate millisOf(Date d) { return std::floor(d.timeIntervalSince1970()) * 1000.0; }

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before. For 2000-03-01, era is 5 and yoe, doy and doe are all 0, so the result is 5
    // * 146097 - 719468 = 11017.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The fraction yields the days before each month counted from March: April is month 1, and
    // (153 + 2) / 5 = 31, the length of March.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table directly.
int daysInMonth(int64_t y, int m) {
    static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDaysIn[m - 1];
}

// A date as seen in one zone, ready for formatInto. Months count from 1 and weekdays from 0,
// unlike ICU, whose months start at 0 and weekdays at 1; fieldsOf converts both.
struct Fields {
    int64_t year = 1970;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int weekday = 4;  // 0 = Sunday
    int dayOfYear = 1;
    int offsetSeconds = 0;
    std::string zoneName;
    int64_t epoch = 0;
};

// A calendar per zone and thread, set to each date in turn: rows format a time each as they are
// filled, and making an ICU calendar costs far more than reading one.
icu::Calendar& reusedCalendarFor(std::string_view timeZone) {
    thread_local std::vector<std::pair<std::string, std::unique_ptr<icu::Calendar>>> calendars;
    // The default zone is resolved to its name before the lookup, so a changed default picks
    // another calendar instead of the old one.
    const std::string id = timeZone.empty() ? defaultTimeZone() : std::string(timeZone);
    for (auto& [zone, cal] : calendars) {
        if (zone == id) return *cal;
    }
    // At most eight calendars per thread; the one made first is dropped. A returned reference
    // therefore holds only until a later call with a new zone, though growth of the vector alone
    // does not move the calendars.
    if (calendars.size() >= 8) calendars.erase(calendars.begin());
    calendars.emplace_back(id, calendarFor(id));
    return *calendars.back().second;
}

Fields fieldsOf(Date date, std::string_view timeZone) {
    Fields f;
    icu::Calendar* cal = &reusedCalendarFor(timeZone);
    // ICU calls do nothing once the status holds a failure, so one status is passed through the
    // whole run of reads.
    UErrorCode status = U_ZERO_ERROR;
    const UDate ms = millisOf(date);
    cal->setTime(ms, status);
    // The extended year runs on through zero and below, so no era has to be read alongside it.
    f.year = cal->get(UCAL_EXTENDED_YEAR, status);
    f.month = cal->get(UCAL_MONTH, status) + 1;
    f.day = cal->get(UCAL_DATE, status);
    f.hour = cal->get(UCAL_HOUR_OF_DAY, status);
    f.minute = cal->get(UCAL_MINUTE, status);
    f.second = cal->get(UCAL_SECOND, status);
    f.weekday = cal->get(UCAL_DAY_OF_WEEK, status) - 1;
    f.dayOfYear = cal->get(UCAL_DAY_OF_YEAR, status);
    // Both offsets are in milliseconds. A zone one hour ahead of UTC in summer time gives (3600000
    // + 3600000) / 1000 = 7200.
    f.offsetSeconds = (cal->get(UCAL_ZONE_OFFSET, status) + cal->get(UCAL_DST_OFFSET, status)) / 1000;
    icu::UnicodeString name;
    // The daylight flag picks between the two short names of a zone, such as PST and PDT.
    cal->getTimeZone().getDisplayName(cal->get(UCAL_DST_OFFSET, status) != 0, icu::TimeZone::SHORT,
                                      icu::Locale("en_US"), name);
    name.toUTF8String(f.zoneName);
    f.epoch = static_cast<int64_t>(ms / 1000.0);
    return f;
}

// Pads the digits only; the sign comes first and does not count towards the width, so -5 at width
// 2 becomes "-05".
void appendNumber(std::string& out, int64_t value, int width, char pad) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out += '-';
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), pad);
    out += digits;
}

// Appends to out, so that the combined directives can call it again with their longer form and the
// same fields.
void formatInto(std::string& out, const Fields& f, std::string_view format) {
    for (size_t i = 0; i < format.size(); ++i) {
        // A lone '%' at the very end has no directive letter and is copied as it is.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const char d = format[++i];
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        const int hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
        switch (d) {
            case 'a': out += kDays[static_cast<size_t>(f.weekday)].substr(0, 3); break;
            case 'A': out += kDays[static_cast<size_t>(f.weekday)]; break;
            case 'b':
            case 'h': out += kMonths[static_cast<size_t>(f.month - 1)].substr(0, 3); break;
            case 'B': out += kMonths[static_cast<size_t>(f.month - 1)]; break;
            case 'c': formatInto(out, f, "%a %b %e %H:%M:%S %Y"); break;
            case 'C': appendNumber(out, f.year / 100, 2, '0'); break;
            case 'd': appendNumber(out, f.day, 2, '0'); break;
            case 'D':
            case 'x': formatInto(out, f, "%m/%d/%y"); break;
            case 'e': appendNumber(out, f.day, 2, ' '); break;
            case 'F': formatInto(out, f, "%Y-%m-%d"); break;
            case 'H': appendNumber(out, f.hour, 2, '0'); break;
            case 'I': appendNumber(out, hour12, 2, '0'); break;
            case 'j': appendNumber(out, f.dayOfYear, 3, '0'); break;
            case 'k': appendNumber(out, f.hour, 2, ' '); break;
            case 'l': appendNumber(out, hour12, 2, ' '); break;
            case 'm': appendNumber(out, f.month, 2, '0'); break;
            case 'M': appendNumber(out, f.minute, 2, '0'); break;
            case 'n': out += '\n'; break;
            case 'p': out += f.hour < 12 ? "AM" : "PM"; break;
            case 'P': out += f.hour < 12 ? "am" : "pm"; break;
            case 'r': formatInto(out, f, "%I:%M:%S %p"); break;
            case 'R': formatInto(out, f, "%H:%M"); break;
            case 's': out += std::to_string(f.epoch); break;
            case 'S': appendNumber(out, f.second, 2, '0'); break;
            case 't': out += '\t'; break;
            case 'T':
            case 'X': formatInto(out, f, "%H:%M:%S"); break;
            // Here Sunday is 7 and Monday 1, whereas 'w' has Sunday as 0.
            case 'u': out += std::to_string(f.weekday == 0 ? 7 : f.weekday); break;
            case 'w': out += std::to_string(f.weekday); break;
            // The remainder of a negative year is negative, so 100 is added before the second
            // remainder: -1 gives 99.
            case 'y': appendNumber(out, ((f.year % 100) + 100) % 100, 2, '0'); break;
            // Width 1 means no padding: the year 800 is written "800".
            case 'Y': appendNumber(out, f.year, 1, '0'); break;
            // The sign is written apart and both parts are taken from the absolute value: -12600
            // gives 3 hours and 210 % 60 = 30 minutes, so "-0330".
            case 'z': {
                const int off = f.offsetSeconds;
                out += off < 0 ? '-' : '+';
                appendNumber(out, std::abs(off) / 3600, 2, '0');
                appendNumber(out, std::abs(off) / 60 % 60, 2, '0');
                break;
            }
            case 'Z': out += f.zoneName; break;
            case '%': out += '%'; break;
            // An unknown directive is written out with its percent sign; the parser expects the
            // same two characters back.
            default:
                out += '%';
                out += d;
        }
    }
}

// Plain ASCII tests, so the C locale in force cannot change what matches.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lowerAscii(text[i]) != lowerAscii(word[i])) return false;
    return true;
}

// What the text has supplied so far. Fields it never mentions keep their defaults, so a time
// parsed with "%H:%M" alone falls on 1 January 1970.
struct Parsed {
    int64_t year = 1970;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool twelveHour = false;
    int pm = -1;  // -1 unset, 0 AM, 1 PM
    // Stays empty unless the text names an offset of its own, which then overrides the caller's
    // time zone.
    std::optional<int> offsetSeconds;
    std::optional<int64_t> epoch;
};

// Matches a text against a format from left to right, with m_pos marking the next unread
// character. It holds only a view, so the text must outlive it. After a failure both m_pos and the
// Parsed values may be half changed, and neither should be used.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    bool run(std::string_view format, Parsed& p) {
        for (size_t i = 0; i < format.size(); ++i) {
            const char c = format[i];
            // White space in the format matches any amount in the text, including none.
            if (isSpace(c)) {
                skipSpace();
            } else if (c != '%' || i + 1 >= format.size()) {
                if (m_pos >= m_text.size() || m_text[m_pos] != c) return false;
                ++m_pos;
            } else if (!directive(format[++i], p)) {
                return false;
            }
        }
        skipSpace();
        return m_pos == m_text.size();
    }

private:
    void skipSpace() {
        while (m_pos < m_text.size() && isSpace(m_text[m_pos])) ++m_pos;
    }

    // Up to maxDigits digits, optionally after white space, within [low, high].
    template <class T>
    bool number(T& out, int maxDigits, int64_t low, int64_t high, bool allowSign = false) {
        skipSpace();
        bool negative = false;
        if (allowSign && m_pos < m_text.size() && (m_text[m_pos] == '-' || m_text[m_pos] == '+'))
            negative = m_text[m_pos++] == '-';
        int64_t value = 0;
        int digits = 0;
        // Stopping at maxDigits lets fields stand side by side: "%H%M" reads "1305" as 13 and then
        // 05.
        while (m_pos < m_text.size() && digits < maxDigits && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            value = value * 10 + (m_text[m_pos++] - '0');
            ++digits;
        }
        if (digits == 0) return false;
        if (negative) value = -value;
        // out is written only after the range check, so a rejected number leaves it untouched.
        if (value < low || value > high) return false;
        out = static_cast<T>(value);
        return true;
    }

    template <size_t N>
    bool name(const std::array<std::string_view, N>& names, int& index) {
        const std::string_view rest = m_text.substr(m_pos);
        for (size_t k = 0; k < N; ++k) {
            // The full name is tried before its three letters; the other way round, "March" would
            // match as "Mar" and leave "ch" to fail the next step.
            for (std::string_view candidate : {names[k], names[k].substr(0, 3)}) {
                if (startsWithNoCase(rest, candidate)) {
                    m_pos += candidate.size();
                    index = static_cast<int>(k);
                    return true;
                }
            }
        }
        return false;
    }

    // Accepts Z, or a sign with two-digit hours and optional minutes, with or without a colon.
    // "+0530" and "+05:30" both give 5 * 3600 + 30 * 60 = 19800, and "+05" gives 18000.
    bool offset(Parsed& p) {
        skipSpace();
        if (m_pos < m_text.size() && (m_text[m_pos] == 'Z' || m_text[m_pos] == 'z')) {
            ++m_pos;
            p.offsetSeconds = 0;
            return true;
        }
        if (m_pos >= m_text.size() || (m_text[m_pos] != '+' && m_text[m_pos] != '-')) return false;
        const int sign = m_text[m_pos++] == '-' ? -1 : 1;
        // Moves on only when both digits are there, so a failed try consumes nothing.
        auto twoDigits = [this](int& out) {
            if (m_pos + 2 > m_text.size() || !std::isdigit(static_cast<unsigned char>(m_text[m_pos])) ||
                !std::isdigit(static_cast<unsigned char>(m_text[m_pos + 1])))
                return false;
            out = (m_text[m_pos] - '0') * 10 + (m_text[m_pos + 1] - '0');
            m_pos += 2;
            return true;
        };
        int hours = 0, minutes = 0;
        if (!twoDigits(hours) || hours > 23) return false;
        if (m_pos < m_text.size() && m_text[m_pos] == ':') ++m_pos;
        const size_t before = m_pos;
        if (!twoDigits(minutes)) {
            m_pos = before;
            minutes = 0;
        }
        if (minutes > 59) return false;
        p.offsetSeconds = sign * (hours * 3600 + minutes * 60);
        return true;
    }

    // Handles the one directive after a '%', storing its value in p. Values that are read into a
    // local and dropped are checked for form or range but have no influence on the date.
    bool directive(char d, Parsed& p) {
        int index = 0;
        switch (d) {
            case 'a':
            // The weekday must be a known name, but it is not compared with the date.
            case 'A': skipSpace(); return name(kDays, index);
            case 'b':
            case 'B':
            case 'h':
                skipSpace();
                if (!name(kMonths, index)) return false;
                p.month = index + 1;
                return true;
            case 'c': return run("%a %b %e %H:%M:%S %Y", p);
            case 'd':
            case 'e': return number(p.day, 2, 1, 31);
            case 'D':
            case 'x': return run("%m/%d/%y", p);
            case 'F': return run("%Y-%m-%d", p);
            case 'H':
            case 'k': return number(p.hour, 2, 0, 23);
            case 'I':
            // The hour stays in 12-hour form here; parsePosix combines it with AM or PM at the
            // end, because the marker may come before or after it.
            case 'l': p.twelveHour = true; return number(p.hour, 2, 1, 12);
            case 'j': { int ignored = 0; return number(ignored, 3, 1, 366); }
            case 'm': return number(p.month, 2, 1, 12);
            case 'M': return number(p.minute, 2, 0, 59);
            case 'n':
            case 't': skipSpace(); return true;
            case 'p':
            case 'P':
                skipSpace();
                if (startsWithNoCase(m_text.substr(m_pos), "AM")) p.pm = 0;
                else if (startsWithNoCase(m_text.substr(m_pos), "PM")) p.pm = 1;
                else return false;
                m_pos += 2;
                return true;
            case 'r': return run("%I:%M:%S %p", p);
            case 'R': return run("%H:%M", p);
            // Eighteen digits always fit in 64 bits, so the sum in number cannot overflow.
            case 's': { int64_t e = 0; if (!number(e, 18, INT64_MIN, INT64_MAX, true)) return false; p.epoch = e; return true; }
            // 60 is let through for a leap second and carries over into the next minute.
            case 'S': return number(p.second, 2, 0, 60);
            case 'T':
            case 'X': return run("%H:%M:%S", p);
            case 'u': { int ignored = 0; return number(ignored, 1, 1, 7); }
            case 'w': { int ignored = 0; return number(ignored, 1, 0, 6); }
            case 'y': {
                int y = 0;
                if (!number(y, 2, 0, 99)) return false;
                // Two-digit years split at 69: 68 means 2068 and 69 means 1969.
                p.year = y < 69 ? 2000 + y : 1900 + y;
                return true;
            }
            case 'C': { int ignored = 0; return number(ignored, 2, 0, 99); }
            case 'Y': return number(p.year, 6, -999999, 999999, true);
            case 'z': return offset(p);
            case 'Z': {
                skipSpace();
                const size_t start = m_pos;
                while (m_pos < m_text.size() && std::isalpha(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
                if (m_pos == start) return false;
                const std::string_view zone = m_text.substr(start, m_pos - start);
                // Only UTC, GMT and Z set an offset. Another run of letters, such as "PST", is
                // read past and the caller's time zone applies.
                if (startsWithNoCase(zone, "UTC") || startsWithNoCase(zone, "GMT") || zone == "Z")
                    if (zone.size() <= 3) p.offsetSeconds = 0;
                return true;
            }
            case '%':
                if (m_pos >= m_text.size() || m_text[m_pos] != '%') return false;
                ++m_pos;
                return true;
            default:
                // The counterpart of formatInto's default case: an unknown directive has to stand
                // in the text literally.
                if (m_text.substr(m_pos, 2) == std::string{'%', d}) {
                    m_pos += 2;
                    return true;
                }
                return false;
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

icu::DateFormat::EStyle icuStyle(dateformat::Style s) {
    switch (s) {
        case dateformat::Style::None: return icu::DateFormat::kNone;
        case dateformat::Style::Short: return icu::DateFormat::kShort;
        case dateformat::Style::Medium: return icu::DateFormat::kMedium;
        case dateformat::Style::Long: return icu::DateFormat::kLong;
        case dateformat::Style::Full: return icu::DateFormat::kFull;
    }
    // Reached only by a value outside the enumeration.
    return icu::DateFormat::kNone;
}

}  // namespace

namespace dateformat {

// Day and month names are English whatever the current locale is.
std::string formatPosix(Date date, std::string_view format, std::string_view timeZone) {
    std::string out;
    formatInto(out, fieldsOf(date, timeZone), format);
    return out;
}

// Gives nothing unless the whole text matches. An epoch value wins over the other fields;
// otherwise the date comes from the text's own offset if it has one, and from timeZone if not.
std::optional<Date> parsePosix(std::string_view text, std::string_view format, std::string_view timeZone) {
    Parsed p;
    Parser parser(text);
    if (!parser.run(format, p)) return std::nullopt;
    if (p.epoch) return Date(static_cast<double>(*p.epoch));
    if (p.twelveHour) {
        // 12 is the exception on both sides: 12 PM stays 12, 12 AM becomes 0, and 1 PM becomes 13.
        if (p.pm == 1 && p.hour < 12) p.hour += 12;
        if (p.pm == 0 && p.hour == 12) p.hour = 0;
    } else if (p.pm == 1 && p.hour < 12) {
        p.hour += 12;
    }
    // The parser only limits days to 31, so the month's real length is checked here. Without this,
    // 30 February would roll over into March.
    if (p.day > daysInMonth(p.year, p.month)) return std::nullopt;
    if (p.offsetSeconds) {
        // The offset is subtracted to reach UTC: 13:08:45 at +0200 is 11:08:45 UTC.
        const int64_t seconds = daysFromCivil(p.year, p.month, p.day) * 86400 + p.hour * 3600 + p.minute * 60 +
                                p.second - *p.offsetSeconds;
        return Date(static_cast<double>(seconds));
    }
    // The year fits in 32 bits, since the parser limits it to six digits. The final 0 is the
    // weekday, which dateFromComponents does not read.
    calendar::Components c{static_cast<int32_t>(p.year), p.month, p.day, p.hour, p.minute, p.second, 0};
    return calendar::dateFromComponents(c, timeZone);
}

std::string formatTwitterDate(Date date) { return formatPosix(date, kTwitterFormat, "UTC"); }

namespace {

// The service's own form, "Wed Aug 27 13:08:45 +0000 2008", read by hand: every tweet of a page has
// one. Anything else in the text (other spacing, names in other case, values out of range) is left to
// the general parser, which reads the same fields the same way.
std::optional<Date> parseTwitterDateExactly(std::string_view t) {
    // With the length and separators fixed, the fields can be read at constant positions below.
    if (t.size() != 30 || t[3] != ' ' || t[7] != ' ' || t[10] != ' ' || t[13] != ':' || t[16] != ':' ||
        t[19] != ' ' || (t[20] != '+' && t[20] != '-') || t[25] != ' ')
        return std::nullopt;
    // Returns -1 if a character is not a digit; the range checks below turn that into a refusal.
    auto digits = [&](size_t at, size_t n) -> int {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    const std::string_view day = t.substr(0, 3), month = t.substr(4, 3);
    // As in the general parser, the weekday only has to be a known name and need not fit the date.
    if (std::none_of(kDays.begin(), kDays.end(), [&](std::string_view d) { return d.substr(0, 3) == day; }))
        return std::nullopt;
    int m = 0;
    while (m < 12 && kMonths[size_t(m)].substr(0, 3) != month) ++m;
    const int d = digits(8, 2), hh = digits(11, 2), mm = digits(14, 2), ss = digits(17, 2);
    const int oh = digits(21, 2), om = digits(23, 2), y = digits(26, 4);
    // An unknown month leaves m at 12 and must be ruled out before daysInMonth, whose table has no
    // thirteenth entry. Seconds of 60 are refused here and go to the general parser, which takes
    // them.
    if (m == 12 || d < 1 || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59 || oh < 0 || oh > 23 ||
        om < 0 || om > 59 || y < 0 || d > daysInMonth(y, m + 1))
        return std::nullopt;
    const int64_t offset = (t[20] == '-' ? -1 : 1) * (int64_t(oh) * 3600 + int64_t(om) * 60);
    // For "Wed Aug 27 13:08:45 +0000 2008" this is 14118 days * 86400 + 47325 seconds =
    // 1219842525.
    const int64_t seconds = daysFromCivil(y, m + 1, d) * 86400 + hh * 3600 + mm * 60 + ss - offset;
    return Date(static_cast<double>(seconds));
}

}  // namespace

std::optional<Date> parseTwitterDate(std::string_view text) {
    // A refusal by the quick reader is not final; only the general parser decides that a text is
    // no date.
    if (auto fast = parseTwitterDateExactly(text)) return fast;
    return parsePosix(text, kTwitterFormat, "UTC");
}

// The pattern is in ICU's syntax, not the percent form used above. A pattern ICU rejects gives an
// empty string.
std::string format(Date date, std::string_view pattern, std::string_view timeZone, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(toUnicode(pattern), localeFor(locale), status);
    if (U_FAILURE(status)) return {};
    formatter.adoptTimeZone(zoneFor(timeZone).release());
    icu::UnicodeString result;
    // Fractions of a second are floored away first, so a pattern that shows milliseconds prints
    // zeros.
    formatter.format(millisOf(date), result);
    std::string out;
    result.toUTF8String(out);
    return out;
}

std::optional<Date> parse(std::string_view text, std::string_view pattern, std::string_view timeZone,
                          std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(toUnicode(pattern), localeFor(locale), status);
    if (U_FAILURE(status)) return std::nullopt;
    formatter.adoptTimeZone(zoneFor(timeZone).release());
    // Strict, so that out-of-range fields are refused rather than rolled over into the next month
    // or day.
    formatter.setLenient(false);
    const icu::UnicodeString subject = toUnicode(text);
    icu::ParsePosition position(0);
    const UDate ms = formatter.parse(subject, position);
    // The position tells success from failure, because the 0 returned on failure is also a valid
    // time. Text left over after the match counts as a failure too; the length is that of the
    // UTF-16 subject, not of the UTF-8 input.
    if (position.getErrorIndex() >= 0 || position.getIndex() != subject.length()) return std::nullopt;
    return Date(ms / 1000.0);
}

std::string formatStyle(Date date, Style dateStyle, Style timeStyle, std::string_view timeZone,
                        std::string_view locale) {
    // With neither part wanted there is nothing to show, so ICU is not asked.
    if (dateStyle == Style::None && timeStyle == Style::None) return {};
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), localeFor(locale)));
    if (!formatter) return {};
    formatter->adoptTimeZone(zoneFor(timeZone).release());
    icu::UnicodeString result;
    formatter->format(millisOf(date), result);
    std::string out;
    result.toUTF8String(out);
    return out;
}

}  // namespace dateformat

namespace calendar {

Components components(Date date, std::string_view timeZone) {
    const Fields f = fieldsOf(date, timeZone);
    // Weekdays here run from 1 for Sunday to 7 for Saturday, one above those in Fields.
    return {static_cast<int32_t>(f.year), f.month, f.day, f.hour, f.minute, f.second, f.weekday + 1};
}

Date dateFromComponents(const Components& fields, std::string_view timeZone) {
    auto cal = calendarFor(timeZone);
    // A new calendar starts at the present moment; without clearing, its milliseconds would end up
    // in the result.
    cal->clear();
    // Lenient, so values out of range carry over: month 13 becomes January of the next year, and
    // day 0 the last day of the month before.
    cal->setLenient(true);
    cal->set(UCAL_EXTENDED_YEAR, fields.year);
    cal->set(UCAL_MONTH, fields.month - 1);
    cal->set(UCAL_DATE, fields.day);
    cal->set(UCAL_HOUR_OF_DAY, fields.hour);
    cal->set(UCAL_MINUTE, fields.minute);
    cal->set(UCAL_SECOND, fields.second);
    UErrorCode status = U_ZERO_ERROR;
    const UDate ms = cal->getTime(status);
    return Date(ms / 1000.0);
}

// Goes through the calendar fields instead of subtracting the hours passed, so a clock change
// earlier that day does not shift the result.
Date startOfDay(Date date, std::string_view timeZone) {
    Components c = components(date, timeZone);
    c.hour = c.minute = c.second = 0;
    return dateFromComponents(c, timeZone);
}

// Counts calendar dates, not spans of 24 hours: from 23:59 to 00:01 the next day is 1. Days of 23
// or 25 hours make no difference, and the result is negative when b falls on an earlier date than
// a.
int32_t daysBetween(Date a, Date b, std::string_view timeZone) {
    const Components x = components(a, timeZone);
    const Components y = components(b, timeZone);
    return static_cast<int32_t>(daysFromCivil(y.year, y.month, y.day) - daysFromCivil(x.year, x.month, x.day));
}

// Includes daylight saving as it applies on that date, so one zone can give different values
// through the year.
int32_t secondsFromGMT(Date date, std::string_view timeZone) { return fieldsOf(date, timeZone).offsetSeconds; }

}  // namespace calendar
}  // namespace kit
