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
  CommunityLedgerRepo(std::shared_ptr<TableClient> client, std::string table_name);

  // One pass over the partition's house items (GSI1SK "HOUSE#..."), filtered by
  // the table to the residence records (SK "METADATA") and the payments of the
  // selected months, asking only for the attributes the two readers decode,
  // read in key ranges at the same time (QueryHouseKeys). Each item is decoded
  // once; the two lists come in GSI1SK order, as ResidenceRepo::FindByTenant
  // and the payment lists give them.
  //
  // Failures: a failed page fails both halves, the residences with "residence
  // find by tenant failed: %w", the payments with "payment find by tenant and
  // year failed: %w" (a year) or "find payments by month range failed: %w" (a
  // range); an item that cannot be decoded is left out of its list and logged
  // (LogUndecodable), as the two lists do.
  domain::repository::CommunityLedger ReadLedger(const base::Context& ctx, std::string_view tenant_id,
                                                 const domain::repository::PaymentMonths& months) override;

 private:
  std::shared_ptr<TableClient> client_;
  std::string table_name_;
};

std::shared_ptr<CommunityLedgerRepo> NewCommunityLedgerRepo(std::shared_ptr<TableClient> client,
                                                            std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
