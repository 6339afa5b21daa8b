/*
 * Converts between instants, calendar fields in a zone, and text. Going out, an instant is shifted
 * by its zone's offset and split into fields, which the formatters print. Coming in, the parsers
 * check the shape of the text, and the checked constructors refuse impossible fields and years
 * outside their span before FromCivil does the arithmetic. That order matters, because FromCivil
 * itself has no range check. A null zone is treated as UTC throughout.
 */
#include "internal/base/time.hpp"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <cctype>

namespace tolvia::base {

using namespace std::chrono;

Time Now() { return system_clock::now(); }

Time TruncateToSeconds(Time t) { return Time(floor<seconds>(t)); }

long long UnixNanos(Time t) { return duration_cast<nanoseconds>(t.time_since_epoch()).count(); }
// Flooring comes first because duration_cast cuts toward zero: half a second before the epoch
// gives -1 here, where the cast alone would give 0.
long long UnixSeconds(Time t) { return duration_cast<seconds>(TruncateToSeconds(t).time_since_epoch()).count(); }
Time FromUnixSeconds(long long s) { return Time(seconds(s)); }

Result<Zone> LoadZone(std::string_view name) {
  if (name.empty() || name == "UTC") {
    try {
      return date::locate_zone("UTC");
    } catch (const std::exception& e) {
      return Fail(fmt::format("unknown time zone {}", name));
    }
  }
  // locate_zone reports an unknown name by throwing; the catch turns that into an error result, so
  // callers handle a value and not an exception.
  try {
    return date::locate_zone(name);
  } catch (const std::exception& e) {
    return Fail(fmt::format("unknown time zone {}", name));
  }
}

Zone LocalZone() {
  try {
    return date::current_zone();
  } catch (const std::exception&) {
    auto z = LoadZone("UTC");
    // A null zone still works as UTC in the functions here, so callers need not treat this
    // fallback apart.
    return z ? *z : nullptr;
  }
}

std::string ZoneName(Zone zone) { return zone ? std::string(zone->name()) : "UTC"; }

namespace {
int OffsetSeconds(Time t, Zone zone) {
  if (!zone) return 0;
  // The offset is the one in force at this very instant, so a zone with daylight saving time gives
  // different values over the year.
  auto info = zone->get_info(time_point_cast<seconds>(t));
  return static_cast<int>(info.offset.count());
}
}  // namespace

CivilTime ToCivil(Time t, Zone zone) {
  CivilTime c;
  c.offset_seconds = OffsetSeconds(t, zone);
  // Adding the offset gives a time point whose UTC fields read as the local ones: 10:30Z at -18000
  // seconds becomes 05:30.
  auto local = t + seconds(c.offset_seconds);
  // Flooring to the day keeps the time of day at zero or above even before 1970, so the divisions
  // below never see a negative value.
  auto day_point = floor<days>(local);
  date::year_month_day ymd{day_point};
  auto tod = local - day_point;
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  auto secs = duration_cast<seconds>(tod).count();
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>((secs % 3600) / 60);
  c.second = static_cast<int>(secs % 60);
  c.nanos = duration_cast<nanoseconds>(tod - seconds(secs)).count();
  c.weekday = static_cast<int>(date::weekday{day_point}.c_encoding());
  auto jan1 = date::sys_days{ymd.year() / date::January / 1};
  c.yearday = static_cast<int>((day_point - jan1).count()) + 1;
  return c;
}

Time FromCivil(int year, int month, int day, int hour, int minute, int second, Zone zone) {
  // Normalise month overflow first, then let days/hours overflow linearly.
  int m0 = month - 1;
  // Both lines floor instead of cutting toward zero. Month 0 of 2024 has m0 = -1, giving year 2023
  // and month 12; month 13 has m0 = 12, giving year 2025 and month 1.
  int y = year + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
  int m = ((m0 % 12) + 12) % 12 + 1;
  auto base_day = date::sys_days{date::year{y} / date::month{static_cast<unsigned>(m)} / date::day{1}};
  auto local = base_day + days(day - 1) + hours(hour) + minutes(minute) + seconds(second);
  if (!zone) return Time(local);
  // Local wall time to UTC: try the offset at the guess, then correct once.
  Time guess = Time(local);
  // The local time is first read as if it were UTC to find an offset. Midnight in Panama on
  // 2024-03-01 is guessed as 00:00Z, the offset is -18000, and the result is 05:00Z. The second
  // lookup matters when the zone changes its offset between the guess and that result.
  int off = OffsetSeconds(guess, zone);
  Time t = guess - seconds(off);
  int off2 = OffsetSeconds(t, zone);
  if (off2 != off) t = guess - seconds(off2);
  return t;
}

namespace {
std::string DateText(int year, int month, int day) {
  return fmt::format("{:04d}-{:02d}-{:02d}", year, month, day);
}
}  // namespace

Result<Time> CheckedFromCivil(int year, int month, int day, int hour, int minute, int second, Zone zone) {
  // Second 60 is let through and carries over: 23:59:60 becomes 00:00:00 of the next day.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60) {
    return Fail(fmt::format("date {} is not a valid date", DateText(year, month, day)));
  }
  // One day of margin inside the type's span, so a zone's offset cannot carry the instant past it.
  if (year <= kFirstRepresentableYear || year >= kLastRepresentableYear) {
    return Fail(fmt::format("date {} is out of range", DateText(year, month, day)));
  }
  // This check needs the month already known to be 1 to 12. As it follows the year check,
  // 9999-02-30 is reported as out of range, not as an invalid date.
  if (day > DaysInMonth(year, month)) return Fail(fmt::format("date {} is not a valid date", DateText(year, month, day)));
  return FromCivil(year, month, day, hour, minute, second, zone);
}

Result<Time> CalendarDay(int year, int month, int day, Zone zone) {
  // The calendar span is checked before the fields, so 1850-13-01 is reported as out of range.
  if (!IsCalendarYear(year)) return Fail(fmt::format("date {} is out of range", DateText(year, month, day)));
  return CheckedFromCivil(year, month, day, 0, 0, 0, zone);
}

int DaysInMonth(int year, int month) {
  // The month must be 1 to 12; the callers here test it before they ask.
  auto ymd = date::year{year} / date::month{static_cast<unsigned>(month)} / date::last;
  return static_cast<int>(static_cast<unsigned>(ymd.day()));
}

std::string FormatRFC3339(Time t, Zone zone) {
  CivilTime c = ToCivil(TruncateToSeconds(t), zone);
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", c.year, c.month, c.day, c.hour,
                                c.minute, c.second);
  if (!zone || c.offset_seconds == 0) {
    if (!zone) return out + "Z";
    // A zone whose offset is zero (UTC itself) still writes "Z", as Go does.
    return out + "Z";
  }
  int off = c.offset_seconds;
  char sign = off < 0 ? '-' : '+';
  // The sign is taken off first so that hours and minutes print without one: -18000 gives "-05:00"
  // and 19800 gives "+05:30".
  if (off < 0) off = -off;
  return out + fmt::format("{}{:02d}:{:02d}", sign, off / 3600, (off % 3600) / 60);
}

namespace {
bool Digits(std::string_view s, size_t pos, size_t n, int* out) {
  // Refuses a field that would run past the end of the text. The output is written on success
  // only, so callers must not read it after false.
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}
}  // namespace

Result<Time> ParseRFC3339(std::string_view s) {
  auto bad = [&] { return Fail(fmt::format("parsing time {}: invalid RFC 3339 time", std::string(s))); };
  int y, mo, d, h, mi, se;
  // Twenty characters are the 19 of date and time plus at least one for the zone; this keeps the
  // fixed indexes within the text.
  if (s.size() < 20 || !Digits(s, 0, 4, &y) || s[4] != '-' || !Digits(s, 5, 2, &mo) || s[7] != '-' ||
      !Digits(s, 8, 2, &d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !Digits(s, 11, 2, &h) ||
      s[13] != ':' || !Digits(s, 14, 2, &mi) || s[16] != ':' || !Digits(s, 17, 2, &se)) {
    return bad();
  }
  if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || se > 60) return bad();
  size_t pos = 19;
  long long nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    // The first fraction digit is worth 100,000,000 ns, so ".25" gives 200,000,000 + 50,000,000.
    // After nine digits the scale is 0, and further digits are consumed but add nothing.
    long long scale = 100000000;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      if (scale > 0) {
        nanos += (s[pos] - '0') * scale;
        scale /= 10;
      }
      ++pos;
    }
    if (pos == start) return bad();
  }
  if (pos >= s.size()) return bad();
  int offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!Digits(s, pos + 1, 2, &oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !Digits(s, pos + 4, 2, &om)) {
      return bad();
    }
    // The offset is subtracted at the end: 10:30 at +05:30 is 19800 seconds east, so the instant
    // is 05:00Z.
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return bad();
  }
  // Text left over after the zone makes the whole input invalid.
  if (pos != s.size()) return bad();
  auto civil = CheckedFromCivil(y, mo, d, h, mi, se);
  if (!civil) return bad();
  return *civil - seconds(offset) + nanoseconds(nanos);
}

std::string FormatDate(Time t, Zone zone) {
  CivilTime c = ToCivil(t, zone);
  return fmt::format("{:04d}-{:02d}-{:02d}", c.year, c.month, c.day);
}

Result<Time> ParseDate(std::string_view s, Zone zone) {
  int y, m, d;
  // The month test stands before DaysInMonth in the chain, so that call sees a real month. A
  // misshapen text fails here, while a real day in a year outside the calendar span gets the error
  // of CalendarDay.
  if (s.size() != 10 || !Digits(s, 0, 4, &y) || s[4] != '-' || !Digits(s, 5, 2, &m) || s[7] != '-' ||
      !Digits(s, 8, 2, &d) || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) {
    return Fail(fmt::format("parsing date {}: expected YYYY-MM-DD", std::string(s)));
  }
  return CalendarDay(y, m, d, zone);
}

std::string MonthKey(int year, int month) { return fmt::format("{:04d}-{:02d}", year, month); }

std::string MonthKeyOf(Time t, Zone zone) {
  CivilTime c = ToCivil(t, zone);
  return MonthKey(c.year, c.month);
}

std::optional<YearMonth> ParseMonthKey(std::string_view s) {
  int y, m;
  if (s.size() != 7 || !Digits(s, 0, 4, &y) || s[4] != '-' || !Digits(s, 5, 2, &m)) return std::nullopt;
  if (m < 1 || m > 12 || !IsCalendarYear(y)) return std::nullopt;
  return YearMonth{y, m};
}

YearMonth AddMonths(YearMonth ym, int delta) {
  // Months are counted from year 0: 2024-11 plus 3 is 24288 + 10 + 3 = 24301, which is year 2025
  // with remainder 1, so month 2. Negative totals are floored, which keeps the month within 1 to
  // 12.
  int total = ym.year * 12 + (ym.month - 1) + delta;
  int y = total >= 0 ? total / 12 : -((11 - total) / 12);
  return YearMonth{y, total - y * 12 + 1};
}

}  // namespace tolvia::base
