#pragma once
// Reading a community's house keys (its GSI1 partition under "HOUSE#": every
// residence and payment of the community) in key ranges read at the same time.
//
// The service reads at most 1 MB of items for one page of a query, before its
// filter: a list over the whole community costs one page per MB of residences
// and payments, whatever the filter keeps, and one page after another when the
// pages follow each other's last key. QueryHouseKeys reads the same items in
// pages that do not wait on each other:
//
//   1. the first page from each end of the range at once (ascending and
//      descending); a community of one or two pages ends here;
//   2. the keys between the two pages are cut into ranges, as many as the two
//      pages suggest (the span of keys one page covered against the span left),
//      and read a few at a time;
//   3. a range that does not end with its first page has the rest of it cut
//      again the same way, its first part going on from where the page stopped.
//
// The ranges meet at their bounds (a bound belongs to the range it starts), so
// every item is taken once; the items come in GSI1SK order, as one walk over
// every page would give them.
//
//   Json request = PrefixQuery(table, kGSI1Keys, GSI1PK(tenant), "HOUSE#");
//   request["FilterExpression"] = "SK = :metadata";  ...
//   auto items = QueryHouseKeys(ctx, client, std::move(request));

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

// Pages in flight at once within one call.
inline constexpr int kConcurrentHouseRanges = 16;
// Ranges the keys between the first two pages are cut into at most, and the
// parts the rest of one range is cut into at most.
inline constexpr int kHouseRangesAfterFirstPages = 16;
inline constexpr int kHouseRangeSplit = 8;

// Every item of `request` in GSI1SK order. `request` is a Query of one
// community's GSI1 partition with the key condition of PrefixQuery(kGSI1Keys,
// ..., "HOUSE#") and the caller's filter and projection (GSI1SK is added to a
// projection that lacks it: it places each item against the bounds); it sets
// no Limit or ExclusiveStartKey. A failed page fails the call with the
// service's error (the first in key order when several fail); the pages still
// in flight are waited for, none is started after a failure.
base::Result<std::vector<Json>> QueryHouseKeys(const base::Context& ctx, TableClient& client, Json request);

// Up to `segments` - 1 texts, strictly increasing and each strictly between
// `first` and `last` (GSI1SK texts; none when first >= last), that cut that
// range into parts of similar size for house IDs spelled like those of the two
// ends: the candidates are "HOUSE#" + the two house IDs' common beginning + one
// or two more characters of the kinds (digit, upper-case, lower-case letter;
// every kind where the IDs have neither) that the two IDs have at those places.
// Only the sizes of the parts depend on this choice, never which items a pass
// reads.
std::vector<std::string> HouseKeyBounds(std::string_view first, std::string_view last, int segments);

// Where a GSI1SK text lies in the "HOUSE#" range, as a fraction in [0, 1): its
// first characters after "HOUSE#" read as digits of a number, ordered as the
// texts are. Used to weigh the span of keys one page covered against a span
// still to read.
double HouseKeyPosition(std::string_view key);

}  // namespace tolvia::infrastructure::dynamodb
