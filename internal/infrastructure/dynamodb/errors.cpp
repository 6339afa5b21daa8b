#include "internal/infrastructure/dynamodb/errors.hpp"

#include <memory>

#include "internal/cloud/errors.hpp"

namespace tolvia::infrastructure::dynamodb {

std::string ConflictError::Error() const {
  if (Message.empty()) return "dynamodb: conflict";
  return "dynamodb: conflict: " + Message;
}

base::Error NewConflictError(std::string message) {
  auto detail = std::make_shared<ConflictError>();
  detail->Message = std::move(message);
  std::string text = detail->Error();
  return base::Error::WithDetail(base::Conflict(), std::move(text), std::move(detail));
}

TOLVIA_DEFINE_ERROR(ErrEntityNotFound, base::NotFound(), "dynamodb: entity not found")

bool IsConditionalCheckFailed(const base::Error& err) {
  return cloud::IsErrorCode(err, "ConditionalCheckFailedException");
}

bool IsTransactionCanceled(const base::Error& err) {
  return cloud::IsErrorCode(err, "TransactionCanceledException");
}

}  // namespace tolvia::infrastructure::dynamodb
