/*
 * Pairs the machine's current instant with a zone that affects only how the instant is read.
 */
#include "internal/domain/clock/clock.hpp"

namespace tolvia::domain::clock {

Clock::~Clock() = default;

base::Time Real::Now() const { return base::Now(); }

std::shared_ptr<Real> New(std::optional<base::Zone> loc) {
  // Tests the optional, not the zone inside it: a nullptr zone counts as given and stays UTC.
  return std::make_shared<Real>(loc.has_value() ? *loc : base::LocalZone());
}

std::shared_ptr<Real> NewFromSetting(std::string_view zone_name) {
  if (zone_name.empty()) zone_name = kDefaultZoneName;
  auto zone = base::LoadZone(zone_name);
  if (!zone) zone = base::LoadZone(kDefaultZoneName);
  if (!zone) return New(std::nullopt);
  return New(*zone);
}

}  // namespace tolvia::domain::clock
