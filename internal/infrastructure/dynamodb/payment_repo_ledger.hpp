#pragma once
// CommunityLedgerRepo: a community's residences and payments from one walk over
// its GSI1 partition, where both kinds live under the "HOUSE#" keys.
//
//   auto ledger = dynamodb::NewCommunityLedgerRepo(client->SDK(), client->TableName());
//   auto got = ledger->ReadLedger(ctx, tenant_id, PaymentMonths::Year(2024));

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/repository/community_ledger_reader.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

class CommunityLedgerRepo final : public domain::repository::CommunityLedgerReader {
 public:
  CommunityLedgerRepo(std::shared_ptr<DynamoDBClient> client, std::string table_name);

  // One pass over the partition's house items (GSI1SK "HOUSE#..."), filtered by
  // the table to the residence records (SK "METADATA") and the payments of the
  // selected months, asking only for the attributes the two readers decode.
  // The first page is asked for as one query; when there is more, the rest of
  // the "HOUSE#" range is cut into key ranges (LedgerSegmentBounds from the
  // first page's last key to the partition's last house key, found with one
  // more request of a single key) whose pages are read a few at a time. The
  // ranges meet at their bounds: an item whose GSI1SK equals a bound belongs
  // to the range that starts there, and the range that ends there drops it, so
  // every item is taken once. Each item is moved out of its answer and decoded
  // at once; the two lists come in GSI1SK order, as ResidenceRepo::FindByTenant
  // and the payment lists give them.
  //
  // Failures: a failed page fails both halves, the residences with "residence
  // find by tenant failed: %w", the payments with "payment find by tenant and
  // year failed: %w" (a year) or "find payments by month range failed: %w" (a
  // range), the first failure in key order when several ranges fail; an item
  // that cannot be decoded is left out of its list and logged (LogUndecodable),
  // as the two lists do.
  domain::repository::CommunityLedger ReadLedger(const base::Context& ctx, std::string_view tenant_id,
                                                 const domain::repository::PaymentMonths& months) override;

 private:
  std::shared_ptr<DynamoDBClient> client_;
  std::string table_name_;
};

// Key ranges of one ledger pass after its first page, and how many are read at once.
inline constexpr int kLedgerSegments = 16;
inline constexpr int kConcurrentLedgerSegments = 8;

// Up to `segments` - 1 texts, strictly increasing and each strictly between
// `first` and `last` (GSI1SK texts; none when first >= last), that cut that
// range into parts of similar size for house IDs spelled like those of the two
// ends: the candidates are "HOUSE#" + the two house IDs' common beginning + one
// or two more characters of the kinds (digit, upper-case, lower-case letter;
// every kind where the IDs have neither) that the two IDs have at those places.
// Only the sizes of the parts depend on this choice, never which items a pass
// reads.
std::vector<std::string> LedgerSegmentBounds(std::string_view first, std::string_view last, int segments);

std::shared_ptr<CommunityLedgerRepo> NewCommunityLedgerRepo(std::shared_ptr<DynamoDBClient> client,
                                                            std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
