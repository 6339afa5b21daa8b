#pragma once
// CommunityLedgerRepo: a community's residences and payments from one walk over
// its GSI1 partition, where both kinds live under the "HOUSE#" keys.
//
//   auto ledger = dynamodb::NewCommunityLedgerRepo(client->SDK(), client->TableName());
//   auto got = ledger->ReadLedger(ctx, tenant_id, PaymentMonths::Year(2024));

#include <memory>
#include <string>

#include "internal/domain/repository/community_ledger_reader.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

class CommunityLedgerRepo final : public domain::repository::CommunityLedgerReader {
 public:
  CommunityLedgerRepo(std::shared_ptr<DynamoDBClient> client, std::string table_name);

  // One query of the partition's house items, every page, filtered by the table
  // to the residence records (SK "METADATA") and the payments of the selected
  // months, asking only for the attributes the two readers decode. Each item is
  // moved out of its answer and decoded at once; the two lists come in GSI1SK
  // order, as ResidenceRepo::FindByTenant and the payment lists give them.
  //
  // Failures: a failed page fails both halves, the residences with "residence
  // find by tenant failed: %w", the payments with "payment find by tenant and
  // year failed: %w" (a year) or "find payments by month range failed: %w" (a
  // range); an item that cannot be decoded fails its own half with "unmarshal
  // residence: %w" or "unmarshal payment: %w".
  domain::repository::CommunityLedger ReadLedger(const base::Context& ctx, std::string_view tenant_id,
                                                 const domain::repository::PaymentMonths& months) override;

 private:
  std::shared_ptr<DynamoDBClient> client_;
  std::string table_name_;
};

std::shared_ptr<CommunityLedgerRepo> NewCommunityLedgerRepo(std::shared_ptr<DynamoDBClient> client,
                                                            std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
