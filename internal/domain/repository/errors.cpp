/*
 * Builds conflict errors whose text comes from the detail they carry, and defines the two fixed
 * error values that callers receive by reference.
 */
#include "internal/domain/repository/errors.hpp"

#include <memory>

#include "internal/domain/repository/submission_repository.hpp"

namespace tolvia::domain::repository {

std::string ConflictError::Error() const {
  if (Message.empty()) return "dynamodb: conflict";
  return "dynamodb: conflict: " + Message;
}

base::Error NewConflictError(std::string message) {
  auto detail = std::make_shared<ConflictError>();
  detail->Message = std::move(message);
  // Taken in its own statement because the return moves detail away; among the arguments, Error()
  // could be called through an already emptied pointer.
  std::string text = detail->Error();
  return base::Error::WithDetail(base::Conflict(), std::move(text), std::move(detail));
}

TOLVIA_DEFINE_ERROR(ErrSubmissionChanged, base::Conflict(),
                    "Este formulario ya se envió con otros datos; revise la lista antes de enviarlo de nuevo.")

TOLVIA_DEFINE_ERROR(ErrEntityNotFound, base::NotFound(), "dynamodb: entity not found")

}  // namespace tolvia::domain::repository
