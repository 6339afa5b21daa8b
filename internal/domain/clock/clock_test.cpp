/*
 * Checks which zone a clock ends up with for a given setting or argument, and that its instant is
 * the machine's own.
 */
#include "internal/domain/clock/clock.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvia::domain::clock {
namespace {

TEST(ClockTest, NewFromSettingChoosesTheZone) {
  // Without a zone database NewFromSetting falls back to the machine's zone, so the names expected
  // below could not be met.
  if (!base::LoadZone("America/Panama")) GTEST_SKIP() << "no zone database on this machine";
  struct Case {
    std::string setting, want_zone;
  };
  // The first three reach the default by an empty name or a failed load; Madrid and UTC show that
  // a loadable name is kept.
  const std::vector<Case> cases = {
      {"", "America/Panama"},
      {"Mars/Olympus_Mons", "America/Panama"},
      {"not a zone", "America/Panama"},
      {"America/Panama", "America/Panama"},
      {"Europe/Madrid", "Europe/Madrid"},
      {"UTC", "UTC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    auto clk = NewFromSetting(c.setting);
    ASSERT_NE(clk, nullptr);
    EXPECT_EQ(base::ZoneName(clk->Location()), c.want_zone);
  }
}

TEST(ClockTest, PanamaIsFiveHoursBehindUTC) {
  if (!base::LoadZone("America/Panama")) GTEST_SKIP() << "no zone database on this machine";
  std::shared_ptr<Clock> clk = NewFromSetting("");
  const base::Time now = clk->Now();
  const base::CivilTime local = base::ToCivil(now, clk->Location());
  // Panama keeps no daylight saving time, so this holds on any day of the year.
  EXPECT_EQ(local.offset_seconds, -5 * 3600);
  // The same instant read in UTC is five hours later on the wall clock.
  const base::Time wall_as_utc =
      base::FromCivil(local.year, local.month, local.day, local.hour, local.minute, local.second);
  // At 17:00:00.4 UTC the local fields read 12:00:00. They carry no fraction, so now must be cut
  // to seconds for the difference to be exactly five hours.
  EXPECT_EQ(base::TruncateToSeconds(now) - wall_as_utc, std::chrono::hours(5));
}

TEST(ClockTest, NowIsTheMachineTime) {
  auto clk = New(base::Zone{nullptr});
  const base::Time before = base::Now();
  const base::Time now = clk->Now();
  const base::Time after = base::Now();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_EQ(clk->Location(), nullptr);  // UTC as given
}

TEST(ClockTest, NoZoneGivenMeansTheMachineZone) {
  auto clk = New(std::nullopt);
  EXPECT_EQ(clk->Location(), base::LocalZone());
}

}  // namespace
}  // namespace tolvia::domain::clock
