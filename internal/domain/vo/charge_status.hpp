#pragma once
// ChargeStatus: "confirmed" or "reverted", compared exactly as written.

#include <string>
#include <string_view>

namespace tolvia::domain::vo {

class ChargeStatus {
 public:
  ChargeStatus() = default;
  explicit ChargeStatus(std::string_view value) : value_(value) {}

  const std::string& String() const { return value_; }
  // True exactly for "confirmed" and "reverted".
  bool Valid() const;

  bool operator==(const ChargeStatus&) const = default;
  bool operator==(std::string_view text) const { return value_ == text; }

 private:
  std::string value_;
};

inline const ChargeStatus kChargeStatusConfirmed{"confirmed"};
inline const ChargeStatus kChargeStatusReverted{"reverted"};

}  // namespace tolvia::domain::vo
