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

// "dynamodb: entity not found": the one not-found value of every repository.
const base::Error& ErrEntityNotFound();

// True when the error or anything it wraps is the service's
// ConditionalCheckFailedException / TransactionCanceledException.
bool IsConditionalCheckFailed(const base::Error& err);
bool IsTransactionCanceled(const base::Error& err);

}  // namespace tolvia::infrastructure::dynamodb
