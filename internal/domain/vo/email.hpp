#pragma once
// Email: a validated e-mail address, trimmed and lower-cased. The zero Email
// (empty value) stands for "no address" where an entity treats it as optional.

#include <string>
#include <string_view>
#include <utility>

#include "internal/base/error.hpp"

namespace tolvia::domain::vo {

class Email {
 public:
  Email() = default;

  // The normalised address ("" for the zero Email).
  const std::string& Value() const { return value_; }
  const std::string& String() const { return value_; }
  bool IsZero() const { return value_.empty(); }

  bool operator==(const Email&) const = default;

 private:
  friend base::Result<Email> NewEmail(std::string_view text);
  explicit Email(std::string value) : value_(std::move(value)) {}
  std::string value_;
};

// Trims white space and checks, in this order: "email cannot be empty";
// "email exceeds maximum length of 254 characters" (more than 254 code points);
// "invalid email format" (the trimmed text must match
// ^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$). The value is the trimmed
// text in lower case.
base::Result<Email> NewEmail(std::string_view text);

}  // namespace tolvia::domain::vo
