#pragma once
// The texts the screens show for a point in time: relative ages, clock times and dates, in the zone
// and on the clock in force (kit::Clock, kit::defaultTimeZone). Elapsed time is now minus the date in
// whole seconds as a 32-bit number, so a future date falls into the first row of each relative form.
#include <string>

#include "kit/foundation/Date.h"

namespace QMBRExtended {

// "less than 5 seconds ago" ... "about 3 hour ago", then "%l:%M%p %b %d". The tweet detail footer.
std::string descriptionWithTwitterStyle(kit::Date date);
// Bare numbers or clock texts by "relativeTime" read from the user defaults at each call. Tweet cell.
std::string descriptionWithQMBRStyleShort(kit::Date date);
// "5s", "3m", "2h", "9:05AM", "Jan 05" by the cached timeFormat setting. Tweet cell.
std::string descriptionWithQMBRStyleShort2(kit::Date date);
// "5 seconds ago" ... "2 hours ago", then "%b %d". The activity list.
std::string descriptionWithQMBRStyleRelative(kit::Date date);
// "%b %d %Y", whatever the current time.
std::string descriptionWithDateOnlyStyle(kit::Date date);
// "%b %d %Y %l:%M%p", whatever the current time.
std::string descriptionWithDateAndTimeStyle(kit::Date date);
// The time until a rate limit resets: "soon", "about 30 seconds", ... then "%l:%M%p %b %d".
std::string descriptionWithRateLimitRemaining(kit::Date date);
// "5 secs" ... "3 hrs", then "%b %d".
std::string descriptionWithShortTwitterStyle(kit::Date date);
// By "relativeTime": 24-hour clock, the short Twitter style, or the 12-hour clock.
std::string descriptionWithQMBRStyle(kit::Date date);

}  // namespace QMBRExtended
