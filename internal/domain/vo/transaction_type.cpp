/*
 * Accepts two exact upper-case spellings, so a default-constructed, empty type is not valid.
 */
#include "internal/domain/vo/transaction_type.hpp"

namespace tolvia::domain::vo {

bool TransactionType::Valid() const { return value_ == "INCOME" || value_ == "EXPENSE"; }

}  // namespace tolvia::domain::vo
