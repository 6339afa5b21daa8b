#pragma once
// Entered days. A day the user picks (a payment's, a charge's, a transaction's date, an imported
// payment's reference day) is stored as midnight UTC of that day, the form every stored record
// shares with the other programs that read the table. Such an instant is read back on its own
// calendar day, whatever the community's zone; any other instant is a moment (the time a record
// was made) and is read in the zone. These helpers apply that one rule wherever a stored date is
// shown or put into a month.

#include <chrono>
#include <string>

#include "internal/base/time.hpp"

namespace tolvia::base {

// Whether an instant is a date without a time of day: midnight UTC.
inline bool IsDateOnly(Time t) { return std::chrono::floor<std::chrono::days>(t) == t; }
// The zone in which an instant is read: UTC for a date-only instant, `zone` otherwise.
inline Zone ReadingZone(Time t, Zone zone) { return IsDateOnly(t) ? nullptr : zone; }
// The broken-down day and time of an instant as the community reads it.
inline CivilTime ToCivilDay(Time t, Zone zone) { return ToCivil(t, ReadingZone(t, zone)); }
// The month key "YYYY-MM" of an instant as the community reads it.
inline std::string CalendarMonthKey(Time t, Zone zone) { return MonthKeyOf(t, ReadingZone(t, zone)); }

}  // namespace tolvia::base
