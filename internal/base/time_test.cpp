/*
 * Checks conversion between instants, calendar fields and text, mostly with fixed instants whose
 * local form in Panama, Kolkata or Tokyo is written out. Many cases sit on an edge: the end of a
 * month or year, the second before the epoch, or the first and last accepted year. Named zones
 * come from the system's zone database, so the tests need Panama, Kolkata and Tokyo to be present
 * there.
 */
#include "internal/base/time.hpp"
#include "internal/base/time_day.hpp"

#include <gtest/gtest.h>

namespace tolvia::base {
namespace {

using namespace std::chrono;

TEST(Time, RFC3339FormatsWholeSecondsWithOffset) {
  // The 987 ms must vanish from all three outputs. Kolkata is there for its half-hour offset,
  // which checks the minutes part.
  Time t = FromCivil(2024, 1, 15, 10, 30, 0) + milliseconds(987);
  EXPECT_EQ(FormatRFC3339(t), "2024-01-15T10:30:00Z");
  auto panama = LoadZone("America/Panama");
  ASSERT_TRUE(panama);
  EXPECT_EQ(FormatRFC3339(t, *panama), "2024-01-15T05:30:00-05:00");
  auto kolkata = LoadZone("Asia/Kolkata");
  ASSERT_TRUE(kolkata);
  EXPECT_EQ(FormatRFC3339(t, *kolkata), "2024-01-15T16:00:00+05:30");
}

TEST(Time, RFC3339ParsesOffsetsAndFractions) {
  struct Case {
    const char* text;
    const char* utc;
  } cases[] = {
      {"2024-01-15T10:30:00Z", "2024-01-15T10:30:00Z"},
      {"2024-01-15T05:30:00-05:00", "2024-01-15T10:30:00Z"},
      {"2024-02-29T23:59:59.999999999+01:00", "2024-02-29T22:59:59Z"},
      {"1999-12-31T19:00:00-05:00", "2000-01-01T00:00:00Z"},
  };
  // Results are compared through the formatter, which drops fractions. The leap-day case therefore
  // checks that nine fraction digits are accepted and that the hour moves from 23 to 22, not the
  // nanoseconds themselves.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = ParseRFC3339(c.text);
    ASSERT_TRUE(t) << t.error().Text();
    EXPECT_EQ(FormatRFC3339(*t), c.utc);
  }
  // Each text breaks one rule: empty, no time, month 13, 29 February in a common year, no zone, an
  // offset without its colon, and trailing text.
  for (const char* bad : {"", "2024-01-15", "2024-13-01T00:00:00Z", "2023-02-29T00:00:00Z",
                          "2024-01-15T10:30:00", "2024-01-15T10:30:00+0500", "2024-01-15T10:30:00Zjunk"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseRFC3339(bad));
  }
}

TEST(Time, CivilRoundTripAndZoneConversion) {
  auto panama = LoadZone("America/Panama");
  ASSERT_TRUE(panama);
  // Panama is five hours behind UTC, so its midnight is 05:00Z; converting back must give hour 0
  // of the same day.
  Time t = FromCivil(2024, 3, 1, 0, 0, 0, *panama);
  EXPECT_EQ(FormatRFC3339(t), "2024-03-01T05:00:00Z");
  CivilTime c = ToCivil(t, *panama);
  EXPECT_EQ(c.year, 2024);
  EXPECT_EQ(c.month, 3);
  EXPECT_EQ(c.day, 1);
  EXPECT_EQ(c.hour, 0);
  EXPECT_EQ(c.offset_seconds, -5 * 3600);
  // Month overflow normalises like mktime.
  EXPECT_EQ(FormatRFC3339(FromCivil(2024, 13, 1)), "2025-01-01T00:00:00Z");
  // Month 0 means the month before January, so the year must step back as well.
  EXPECT_EQ(FormatRFC3339(FromCivil(2024, 0, 1)), "2023-12-01T00:00:00Z");
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_FALSE(LoadZone("Mars/Olympus"));
}

TEST(Time, TruncateToSecondsFloorsEvenBeforeTheEpoch) {
  // This is half a second before the epoch. Flooring gives -1 s, where cutting toward zero would
  // give 0.
  Time t = Time(seconds(-1)) + milliseconds(500);
  EXPECT_EQ(TruncateToSeconds(t), Time(seconds(-1)));
  Time u = Time(seconds(10)) + milliseconds(999);
  EXPECT_EQ(TruncateToSeconds(u), Time(seconds(10)));
}

TEST(Time, MonthKeysAreStrict) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"2024-01", true}, {"2024-12", true}, {"2024-13", false}, {"2024-00", false},
               {"2024-1", false}, {"24-01", false},  {"2024/01", false}, {"2024-01 ", false},
               {"", false}};
  // The refused texts include right-looking keys of the wrong length: "2024-1" is too short, and
  // "2024-01 " has an eighth character.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseMonthKey(c.text).has_value(), c.ok);
  }
  EXPECT_EQ(MonthKey(2024, 3), "2024-03");
  // Both calls cross a year boundary, one forward and one backward.
  EXPECT_EQ((AddMonths({2024, 11}, 3)), (YearMonth{2025, 2}));
  EXPECT_EQ((AddMonths({2024, 1}, -1)), (YearMonth{2023, 12}));
  // 03:00Z on 1 January is 22:00 on 31 December in Panama, so the key falls in the previous year.
  EXPECT_EQ(MonthKeyOf(FromCivil(2024, 1, 1, 3, 0, 0), *LoadZone("America/Panama")), "2023-12");
}

// An entered day (midnight UTC) keeps its own calendar day in any zone; a moment is read in the zone.
TEST(Time, EnteredDaysKeepTheirCalendarDayInEveryZone) {
  const Zone panama = *LoadZone("America/Panama");
  const Zone tokyo = *LoadZone("Asia/Tokyo");
  struct Case {
    const char* name;
    Time t;
    Zone zone;
    const char* month;
    int day, hour;
    bool date_only;
  };
  // The first five are midnight UTC and must keep day and hour 0 in any zone. The last three are
  // moments: 00:00:01Z on 1 January 2026 reads as hour 19 of 31 December in Panama, and 20:00Z on
  // 31 January as hour 5 of 1 February in Tokyo.
  const Case cases[] = {
      {"entered 2024-03-05, west", *ParseDate("2024-03-05"), panama, "2024-03", 5, 0, true},
      {"entered 2026-01-01, west", *ParseDate("2026-01-01"), panama, "2026-01", 1, 0, true},
      {"entered 2026-12-31, east", *ParseDate("2026-12-31"), tokyo, "2026-12", 31, 0, true},
      {"entered 2027-01-01, UTC", *ParseDate("2027-01-01"), nullptr, "2027-01", 1, 0, true},
      {"entered 1900-01-01", *ParseDate("1900-01-01"), panama, "1900-01", 1, 0, true},
      {"moment 2026-01-01 03:00Z, west", FromCivil(2026, 1, 1, 3, 0, 0), panama, "2025-12", 31, 22, false},
      {"moment one second after midnight", FromCivil(2026, 1, 1, 0, 0, 1), panama, "2025-12", 31, 19, false},
      {"moment 2026-01-31 20:00Z, east", FromCivil(2026, 1, 31, 20, 0, 0), tokyo, "2026-02", 1, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsDateOnly(c.t), c.date_only);
    EXPECT_EQ(CalendarMonthKey(c.t, c.zone), c.month);
    const CivilTime civil = ToCivilDay(c.t, c.zone);
    EXPECT_EQ(civil.day, c.day);
    EXPECT_EQ(civil.hour, c.hour);
  }
  // A single nanosecond past midnight already turns the instant into a moment, which is then read
  // in the zone.
  EXPECT_FALSE(IsDateOnly(*ParseDate("2024-03-05") + std::chrono::nanoseconds(1)));
  EXPECT_FALSE(IsDateOnly(*ParseDate("2024-03-05", panama))) << "midnight of the zone is a moment in UTC";
}

TEST(Time, DatesParseAsMidnight) {
  auto d = ParseDate("2024-02-29");
  ASSERT_TRUE(d);
  EXPECT_EQ(FormatRFC3339(*d), "2024-02-29T00:00:00Z");
  EXPECT_EQ(FormatDate(*d), "2024-02-29");
  // The first text has the right shape but names no real day; the second lacks the leading zeros
  // and fails on length.
  EXPECT_FALSE(ParseDate("2023-02-29"));
  EXPECT_FALSE(ParseDate("2024-2-9"));
  // Days the time type cannot hold are refused, never wrapped around.
  EXPECT_EQ(ParseDate("9999-12-31").error().Text(), "date 9999-12-31 is out of range");
  EXPECT_EQ(ParseDate("0001-01-01").error().Text(), "date 0001-01-01 is out of range");
  // This year would partly fit the time type, but entered dates are held to the narrower calendar
  // span of 1900 to 2200.
  EXPECT_EQ(ParseDate("2261-12-31").error().Text(), "date 2261-12-31 is out of range");
  EXPECT_EQ(ParseDate("1899-12-31").error().Text(), "date 1899-12-31 is out of range");
  EXPECT_TRUE(ParseDate("1900-01-01"));
  EXPECT_TRUE(ParseDate("2200-12-31"));
}

TEST(Time, CivilConversionsFromOutsideNeverOverflow) {
  struct Case {
    int year, month, day;
    bool representable;
  };
  // Years at and beyond what 64-bit nanoseconds hold: refused, never wrapped to another year.
  for (Case c : {Case{9999, 5, 15}, Case{2263, 7, 15}, Case{2261, 12, 31}, Case{1677, 5, 15}, Case{1678, 1, 1},
                 Case{1000, 6, 15}, Case{-5, 1, 1}, Case{2260, 12, 31, true}, Case{1679, 1, 1, true}}) {
    auto t = CheckedFromCivil(c.year, c.month, c.day, 0, 0, 0, *LoadZone("America/Panama"));
    EXPECT_EQ(t.has_value(), c.representable) << c.year;
    // Reading the year back shows that the instant did not wrap and that the zone's offset did not
    // push it into a neighbouring year.
    if (t) EXPECT_EQ(ToCivil(*t, *LoadZone("America/Panama")).year, c.year);
  }
  EXPECT_EQ(CheckedFromCivil(2024, 2, 30).error().Text(), "date 2024-02-30 is not a valid date");
  EXPECT_EQ(CheckedFromCivil(2024, 13, 1).error().Text(), "date 2024-13-01 is not a valid date");
  // Hour 24 is refused and does not roll over to the next day, unlike in FromCivil.
  EXPECT_FALSE(CheckedFromCivil(2024, 1, 1, 24));
  EXPECT_EQ(CalendarDay(2201, 1, 1).error().Text(), "date 2201-01-01 is out of range");
  EXPECT_EQ(FormatDate(*CalendarDay(2200, 12, 31)), "2200-12-31");
  // The text is well formed; it is refused because the year lies outside what CheckedFromCivil
  // accepts.
  EXPECT_FALSE(ParseRFC3339("9999-12-31T23:59:59Z"));
  EXPECT_FALSE(ParseRFC3339("0001-01-01T00:00:00Z"));
  EXPECT_TRUE(ParseRFC3339("2024-01-15T10:30:00-05:00"));
}

TEST(Time, MonthKeysNameCalendarYearsOnly) {
  // The digits and the month are fine in these three keys, so the year alone must cause the
  // refusal.
  EXPECT_FALSE(ParseMonthKey("0000-01"));
  EXPECT_FALSE(ParseMonthKey("1899-12"));
  EXPECT_FALSE(ParseMonthKey("2201-01"));
  EXPECT_EQ(ParseMonthKey("1900-01"), (YearMonth{1900, 1}));
  EXPECT_EQ(ParseMonthKey("2200-12"), (YearMonth{2200, 12}));
}

}  // namespace
}  // namespace tolvia::base
