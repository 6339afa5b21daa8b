#pragma once
// The store's two error kinds and the tests for the service's condition and
// transaction failures.

#include <string>

#include "internal/base/error.hpp"

namespace tolvia::infrastructure::dynamodb {

// A write refused by its condition. Its text is "dynamodb: conflict: <Message>",
// or "dynamodb: conflict" when Message is empty. Found with base::As.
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

// True when the error or anything it wraps is the service's
// ConditionalCheckFailedException / TransactionCanceledException.
bool IsConditionalCheckFailed(const base::Error& err);
bool IsTransactionCanceled(const base::Error& err);

}  // namespace tolvia::infrastructure::dynamodb
