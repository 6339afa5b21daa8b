#pragma once
// A clock that answers a fixed instant in a fixed zone, for tests of use cases
// that decide "the current month" or an expiry.

#include <atomic>
#include <memory>
#include <string_view>

#include "internal/base/time.hpp"
#include "internal/domain/clock/clock.hpp"

namespace tolvia::testsupport::fake {

class FixedClock final : public domain::clock::Clock {
 public:
  FixedClock(base::Time now, base::Zone zone) : now_(now), zone_(zone) {}
  base::Time Now() const override { return now_.load(); }
  base::Zone Location() const override { return zone_; }
  void Set(base::Time now) { now_.store(now); }

 private:
  std::atomic<base::Time> now_;
  base::Zone zone_;
};

// A fixed clock at a local wall time in the named zone (America/Panama by default).
inline std::shared_ptr<FixedClock> NewFixedClock(int year, int month, int day, int hour = 12,
                                                 std::string_view zone_name = "America/Panama") {
  auto zone = base::LoadZone(zone_name);
  base::Zone z = zone ? *zone : nullptr;
  return std::make_shared<FixedClock>(base::FromCivil(year, month, day, hour, 0, 0, z), z);
}

}  // namespace tolvia::testsupport::fake
