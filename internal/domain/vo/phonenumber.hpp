#pragma once
// PhoneNumber: the decimal digits of a phone number (7 to 15 of them), every
// other character dropped. The zero value (empty) stands for "no phone".

#include <string>
#include <string_view>
#include <utility>

#include "internal/base/error.hpp"

namespace tolvia::domain::vo {

class PhoneNumber {
 public:
  PhoneNumber() = default;

  // The digits, in their order ("" for the zero value).
  const std::string& Raw() const { return raw_; }
  const std::string& Value() const { return raw_; }
  bool IsZero() const { return raw_.empty(); }

  // Display form: groups of three digits from the right separated by one space,
  // the first group holding the remaining one or two digits ("5 551 234",
  // "50 761 234 567"). Digits are counted as code points; a value of fewer than
  // five digits is returned unchanged.
  std::string String() const;

  bool operator==(const PhoneNumber&) const = default;

 private:
  friend base::Result<PhoneNumber> NewPhoneNumber(std::string_view text);
  explicit PhoneNumber(std::string raw) : raw_(std::move(raw)) {}
  std::string raw_;
};

// Trims white space ("phone number cannot be empty" when nothing is left),
// keeps only the characters of the Unicode decimal-digit category and counts
// them: fewer than 7 "phone number must have at least 7 digits", more than 15
// "phone number must have at most 15 digits".
base::Result<PhoneNumber> NewPhoneNumber(std::string_view text);

}  // namespace tolvia::domain::vo
