/*
 * Accepts two exact spellings, so a default-constructed, empty status is not valid.
 */
#include "internal/domain/vo/charge_status.hpp"

namespace tolvia::domain::vo {

bool ChargeStatus::Valid() const { return value_ == "confirmed" || value_ == "reverted"; }

}  // namespace tolvia::domain::vo
