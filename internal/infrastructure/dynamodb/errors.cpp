/*
 * Recognises two DynamoDB failures by the service's exception code, leaving the search through the
 * error to cloud::IsErrorCode.
 */
#include "internal/infrastructure/dynamodb/errors.hpp"

#include "internal/cloud/errors.hpp"

namespace tolvia::infrastructure::dynamodb {

bool IsConditionalCheckFailed(const base::Error& err) {
  return cloud::IsErrorCode(err, "ConditionalCheckFailedException");
}

bool IsTransactionCanceled(const base::Error& err) {
  return cloud::IsErrorCode(err, "TransactionCanceledException");
}

}  // namespace tolvia::infrastructure::dynamodb
