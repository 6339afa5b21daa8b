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
// The instant of a local time in a zone (fields may overflow, as in mktime). Only for fields the
// program computed itself from a valid instant; whatever comes from outside goes through
// CheckedFromCivil or CalendarDay, because a year the time type cannot hold overflows here.
Time FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
               Zone zone = nullptr);

// The years the time type can hold whole (nanoseconds since 1970 in 64 bits).
inline constexpr int kFirstRepresentableYear = 1678;
inline constexpr int kLastRepresentableYear = 2261;
// The years a date entered, imported or read as a month key may name.
inline constexpr int kFirstCalendarYear = 1900;
inline constexpr int kLastCalendarYear = 2200;

// The instant of a local time in a zone, when the fields name a real moment (month 1..12, a day of
// that month, hour 0..23, minute 0..59, second 0..60) of a year the time type holds; otherwise an
// error "date YYYY-MM-DD is out of range" (or "... is not a valid date"). Never overflows.
Result<Time> CheckedFromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              Zone zone = nullptr);
// Midnight of a real calendar day of the years kFirstCalendarYear..kLastCalendarYear in a zone, or
// the same errors as CheckedFromCivil (a year outside that span is "out of range").
Result<Time> CalendarDay(int year, int month, int day, Zone zone = nullptr);
// Whether a year lies in kFirstCalendarYear..kLastCalendarYear.
inline bool IsCalendarYear(long long year) { return year >= kFirstCalendarYear && year <= kLastCalendarYear; }
int DaysInMonth(int year, int month);

// "2024-01-15T10:30:00Z" in UTC, "2024-01-15T05:30:00-05:00" in a zone.
std::string FormatRFC3339(Time t, Zone zone = nullptr);
// Accepts fractional seconds and "Z" or "+hh:mm"/"-hh:mm".
Result<Time> ParseRFC3339(std::string_view text);
// "YYYY-MM-DD" of the instant in the zone.
std::string FormatDate(Time t, Zone zone = nullptr);
// "YYYY-MM-DD" as midnight in the zone (UTC by default); a year outside
// kFirstCalendarYear..kLastCalendarYear is "date ... is out of range".
Result<Time> ParseDate(std::string_view text, Zone zone = nullptr);

// Month keys "YYYY-MM".
std::string MonthKey(int year, int month);
std::string MonthKeyOf(Time t, Zone zone = nullptr);
struct YearMonth {
  int year;
  int month;
  auto operator<=>(const YearMonth&) const = default;
};
// Strict "YYYY-MM" (four digits, '-', two digits) naming a real month (01..12) of a year in
// kFirstCalendarYear..kLastCalendarYear.
std::optional<YearMonth> ParseMonthKey(std::string_view text);
// The month key `delta` months after (or before) the given one.
YearMonth AddMonths(YearMonth ym, int delta);

}  // namespace tolvia::base
