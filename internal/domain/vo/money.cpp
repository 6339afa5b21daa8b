/*
 * Holds the upper bound on amounts: the limit itself passes, and so does anything below it,
 * negatives included.
 */
#include "internal/domain/vo/money.hpp"

namespace tolvia::domain::vo {

TOLVIA_DEFINE_ERROR(ErrAmountAboveLimit, base::Invalid("amount"), "El monto supera el máximo permitido de B/. 1,000,000,000.00")

base::Status CheckAmountLimit(std::int64_t cents) {
  if (cents > kMaxAmountCents) return base::Fail(ErrAmountAboveLimit());
  return base::Ok();
}

}  // namespace tolvia::domain::vo
