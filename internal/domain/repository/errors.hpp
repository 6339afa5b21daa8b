#pragma once
// The errors every repository answers with, whatever stores the records: a
// write refused because another record stands where it would go, and the one
// not-found value. Use cases and their fakes decide on these; a store maps its
// own refusals onto them.

#include <string>

#include "internal/base/error.hpp"

namespace tolvia::domain::repository {

// A write refused by its condition. Its text is "dynamodb: conflict: <Message>",
// or "dynamodb: conflict" when Message is empty (the texts predate other
// stores and callers' logs rely on them). Found with base::As.
struct ConflictError : base::ErrorDetail {
  std::string Message;
  std::string Error() const;
};

// A fresh conflict error carrying `message` (every call a new value).
base::Error NewConflictError(std::string message);

// The messages of the conflicts that the residence and payment repositories
// answer for a refused write.
inline constexpr const char* kResidenceExists = "residence already exists";
inline constexpr const char* kPaymentExists = "payment already exists";
inline constexpr const char* kPaymentNotModifiable = "payment is confirmed or settled and cannot be modified";
inline constexpr const char* kPaymentNotRevertible = "payment cannot be reverted to pending";

// "dynamodb: entity not found": the one not-found value of every repository.
const base::Error& ErrEntityNotFound();

}  // namespace tolvia::domain::repository
