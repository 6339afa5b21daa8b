#pragma once
// Time helpers: UTC instants, named zones (date/tz on the system database),
// RFC 3339 with whole seconds and offset, calendar dates and month keys.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.hpp"

namespace date {
class time_zone;
}

namespace tolvia::base {

using Time = std::chrono::system_clock::time_point;
using Zone = const date::time_zone*;  // nullptr means UTC

// The zero instant (the epoch) stands for "no time given".
inline bool IsZero(Time t) { return t == Time{}; }

Time Now();
Time TruncateToSeconds(Time t);
inline Time NowUTCSeconds() { return TruncateToSeconds(Now()); }
// Nanoseconds since the epoch.
long long UnixNanos(Time t);
long long UnixSeconds(Time t);
Time FromUnixSeconds(long long seconds);

// A zone of the system database by name ("America/Panama"), or an error.
Result<Zone> LoadZone(std::string_view name);
// The machine's local zone (UTC when it cannot be determined).
Zone LocalZone();
std::string ZoneName(Zone zone);

// Broken-down local time in a zone.
struct CivilTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  long long nanos = 0;           // within the second
  int offset_seconds = 0;        // east of UTC
  int weekday = 4;               // 0 = Sunday
  int yearday = 1;               // 1..366
};
CivilTime ToCivil(Time t, Zone zone = nullptr);
// The instant of a local time in a zone (fields may overflow, as in mktime).
Time FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
               Zone zone = nullptr);
int DaysInMonth(int year, int month);

// "2024-01-15T10:30:00Z" in UTC, "2024-01-15T05:30:00-05:00" in a zone.
std::string FormatRFC3339(Time t, Zone zone = nullptr);
// Accepts fractional seconds and "Z" or "+hh:mm"/"-hh:mm".
Result<Time> ParseRFC3339(std::string_view text);
// "YYYY-MM-DD" of the instant in the zone.
std::string FormatDate(Time t, Zone zone = nullptr);
// "YYYY-MM-DD" as midnight in the zone (UTC by default).
Result<Time> ParseDate(std::string_view text, Zone zone = nullptr);

// Month keys "YYYY-MM".
std::string MonthKey(int year, int month);
std::string MonthKeyOf(Time t, Zone zone = nullptr);
struct YearMonth {
  int year;
  int month;
  auto operator<=>(const YearMonth&) const = default;
};
// Strict "YYYY-MM" (four digits, '-', two digits) naming a real month (01..12).
std::optional<YearMonth> ParseMonthKey(std::string_view text);
// The month key `delta` months after (or before) the given one.
YearMonth AddMonths(YearMonth ym, int delta);

}  // namespace tolvia::base
