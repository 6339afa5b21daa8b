#pragma once
// The store's error kinds (the repositories' own, from the domain) and the
// tests for the service's condition and transaction failures.

#include "internal/base/error.hpp"
#include "internal/domain/repository/errors.hpp"

namespace tolvia::infrastructure::dynamodb {

using domain::repository::ConflictError;
using domain::repository::ErrEntityNotFound;
using domain::repository::kPaymentExists;
using domain::repository::kPaymentNotModifiable;
using domain::repository::kPaymentNotRevertible;
using domain::repository::kResidenceExists;
using domain::repository::NewConflictError;

// True when the error or anything it wraps is the service's
// ConditionalCheckFailedException / TransactionCanceledException.
bool IsConditionalCheckFailed(const base::Error& err);
bool IsTransactionCanceled(const base::Error& err);

}  // namespace tolvia::infrastructure::dynamodb
