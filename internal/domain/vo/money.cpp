#include "internal/domain/vo/money.hpp"

// Money is fully defined in its header; this unit keeps the library non-empty
// and checks that the header stands on its own.
namespace tolvia::domain::vo {
static_assert(MoneyFromCents(150).Add(MoneyFromCents(-50)).Cents() == 100);
}  // namespace tolvia::domain::vo
