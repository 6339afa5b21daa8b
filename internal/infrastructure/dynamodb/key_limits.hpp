#pragma once
// The table's limits on key sizes, checked before an item or a key is sent.
//
// The service refuses a whole BatchGetItem, BatchWriteItem or transaction when
// one of its keys is over the limits, so each batched read and write checks
// its keys first: an item over the limits is that item's own failure
// (ErrKeyTooLong) and the rest of the batch goes on.
//
//   if (base::Error err = CheckKeyLimits(item)) ...  // item or {"PK", "SK"} key

#include <cstddef>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

// The service's limits, in UTF-8 bytes of the attribute's text, for the table's
// keys and for those of its secondary indexes alike.
inline constexpr std::size_t kMaxPartitionKeyBytes = 2048;
inline constexpr std::size_t kMaxSortKeyBytes = 1024;

// The refusal of a key over the limits: the contracts' own
// domain::repository::ErrKeyTooLong() (a validation error of the request's
// "houseId"; the callers of other identifiers word it for theirs).
const base::Error& ErrKeyTooLong();

// True when `err` is, or wraps, ErrKeyTooLong().
bool IsKeyTooLong(const base::Error& err);

// ErrKeyTooLong() when any key attribute of `item` (PK, SK and the index keys
// GSI<n>PK / GSI<n>SK) is a text over its limit; an empty error otherwise.
// Attributes that are missing or not texts are left to the service.
base::Error CheckKeyLimits(const Json& item);

// The same for the key of a request: partition key `pk`, sort key `sk`.
base::Error CheckKeyLimits(std::string_view pk, std::string_view sk);

}  // namespace tolvia::infrastructure::dynamodb
