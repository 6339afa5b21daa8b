#pragma once
// The clock: the current time in the configured time zone. Entity constructors
// do not use it (they stamp the machine's UTC time); the use cases that decide
// "the current month" or an expiry do.

#include <memory>
#include <optional>
#include <string_view>

#include "internal/base/time.hpp"

namespace tolvia::domain::clock {

// The zone used when the setting names none or a zone that cannot be loaded.
inline constexpr std::string_view kDefaultZoneName = "America/Panama";

class Clock {
 public:
  virtual ~Clock();
  // The current instant.
  virtual base::Time Now() const = 0;
  // The zone in which Now() is to be read (base::ToCivil(Now(), Location())).
  virtual base::Zone Location() const = 0;
};

// The machine's clock reported in a fixed zone.
class Real final : public Clock {
 public:
  explicit Real(base::Zone loc) : loc_(loc) {}
  base::Time Now() const override;
  base::Zone Location() const override { return loc_; }

 private:
  base::Zone loc_;
};

// A clock in `loc`; with no zone given (std::nullopt), the machine's local zone.
// (base::Zone nullptr itself names UTC.)
std::shared_ptr<Real> New(std::optional<base::Zone> loc);

// The clock of the setting APP_TIMEZONE (passed in as `zone_name`): the zone it
// names, or America/Panama when it is empty or cannot be loaded; when
// America/Panama cannot be loaded either, the machine's local zone.
std::shared_ptr<Real> NewFromSetting(std::string_view zone_name);

}  // namespace tolvia::domain::clock
