/*
 * Keeps each residence as one item, under the house's partition key and the fixed sort key
 * kMetadataSK. Lookups by ID, updates and deletes address that key directly, while the listing of
 * a tenant queries GSI1 and filters for the same sort key. Writes are conditional: a create needs
 * the key to be free, an update or delete needs the item to exist, and the shared settling helpers
 * turn a broken condition into a conflict or not-found error. The methods share only the client
 * and the table name, which they leave unchanged.
 */
#include "internal/infrastructure/dynamodb/residence_repo.hpp"

#include <nlohmann/json.hpp>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/batch_reader.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/house_ranges.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
using domain::entity::Residence;

// ClientOrMissing keeps client_ non-null, which the methods rely on when they dereference it.
ResidenceRepo::ResidenceRepo(std::shared_ptr<TableClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<ResidenceRepo> NewResidenceRepo(std::shared_ptr<TableClient> client,
                                                std::string table_name) {
  return std::make_shared<ResidenceRepo>(std::move(client), std::move(table_name));
}

// A residence that can't be marshalled fails before anything is sent. An existing one is not
// overwritten: PutNew answers a conflict with kResidenceExists.
base::Status ResidenceRepo::Create(const base::Context& ctx, const Residence& residence) {
  auto item = ResidenceToItem(residence);
  if (!item) return base::Fail(base::Wrap(item.error(), "residence marshal failed"));
  return PutNew(ctx, *client_, table_name_, std::move(*item), kResidenceExists,
                "residence create failed");
}

// The house's payments lie under the same partition key, so the sort key is what selects the
// residence itself.
base::Result<std::optional<Residence>> ResidenceRepo::FindByID(const base::Context& ctx,
                                                               std::string_view tenant_id,
                                                               std::string_view house_id) {
  return FindOne<Residence>(ctx, *client_, table_name_, ResidencePK(tenant_id, house_id),
                            kMetadataSK, ItemToResidence, "residence find failed");
}

// Builds one key per requested ID, in the given order and with duplicates kept. There is no
// overall error to return: each lookup carries its own error beside its residence.
std::vector<domain::repository::ResidenceLookup> ResidenceRepo::FindByIDs(
    const base::Context& ctx, std::string_view tenant_id, const std::vector<std::string>& house_ids) {
  std::vector<Json> keys;
  keys.reserve(house_ids.size());
  for (const auto& house : house_ids) keys.push_back(TableKey(ResidencePK(tenant_id, house), kMetadataSK));
  std::vector<domain::repository::ResidenceLookup> out;
  out.reserve(house_ids.size());
  for (auto& [error, residence] :
       FindEach<Residence>(ctx, *client_, table_name_, keys, ItemToResidence, "residence find failed")) {
    out.push_back({error, std::move(residence)});
  }
  return out;
}

base::Result<std::vector<Residence>> ResidenceRepo::FindByTenant(const base::Context& ctx,
                                                                 std::string_view tenant_id) {
  Json request = PrefixQuery(table_name_, kGSI1Keys, GSI1PK(tenant_id), "HOUSE#");
  // The filter drops index entries whose base item is not a residence's own. DynamoDB applies it
  // after reading, so a page can come back short or empty while more pages follow.
  request["FilterExpression"] = "SK = :metadata";
  // Added to the existing map, because assigning a new one would discard the values the key
  // condition uses.
  request["ExpressionAttributeValues"][":metadata"] = attr::S(kMetadataSK);
  // Ascending order compares the sort keys as bytes, so "HOUSE#10" comes before "HOUSE#2".
  request["ScanIndexForward"] = true;
  // An attribute that ItemToResidence reads must be in this list, or it would be missing from the
  // queried items.
  ProjectKeyAnd(request, ResidenceReadAttributes());
  return DecodeQueried<Residence>(QueryHouseKeys(ctx, *client_, std::move(request)),
                                  "residence find by tenant failed", ItemToResidence,
                                  "unmarshal residence");
}

// Overwrites all five attributes from `residence`, changed or not, so the caller should pass a
// complete entity. Attributes outside the expression keep their stored values.
base::Status ResidenceRepo::Update(const base::Context& ctx, const Residence& residence) {
  auto fee = MarshalMoneyValue(residence.MonthlyFee());
  if (!fee) return base::Fail(base::Wrap(fee.error(), "marshal residence monthly fee"));
  // Repeats what the request below writes, for the read-back after a lost answer. A new attribute
  // has to go into both. The fee is copied here first because the request moves it away.
  Json sets = {{"ownerName", attr::S(residence.OwnerName())},
               {"contactEmail", attr::S(residence.ContactEmail())},
               {"phone", attr::S(residence.Phone())},
               {"monthlyFee", *fee},
               {"status", attr::S(residence.Status().String())}};
  // Without the condition, UpdateItem would create a partial item for an unknown house. The "#"
  // names are needed at least for "status", a reserved word in DynamoDB expressions.
  Json request = {
      {"TableName", table_name_},
      {"Key", TableKey(ResidencePK(residence.TenantID(), residence.ResidenceID()), kMetadataSK)},
      {"UpdateExpression", "SET #o = :o, #e = :e, #p = :p, #f = :f, #s = :s"},
      {"ConditionExpression", "attribute_exists(PK)"},
      {"ExpressionAttributeNames",
       {{"#o", "ownerName"},
        {"#e", "contactEmail"},
        {"#p", "phone"},
        {"#f", "monthlyFee"},
        {"#s", "status"}}},
      {"ExpressionAttributeValues",
       {{":o", attr::S(residence.OwnerName())},
        {":e", attr::S(residence.ContactEmail())},
        {":p", attr::S(residence.Phone())},
        {":f", std::move(*fee)},
        {":s", attr::S(residence.Status().String())}}}};
  return WriteOutcome(UpdateItemSettled(ctx, *client_, table_name_, request, std::move(sets)),
                      ErrEntityNotFound(), "residence update failed");
}

// Removes only the residence's own item; payments stored under the same partition key stay.
base::Status ResidenceRepo::Delete(const base::Context& ctx, std::string_view tenant_id,
                                   std::string_view house_id) {
  // DynamoDB reports success when deleting a key that holds nothing. The condition makes that a
  // refusal, which WriteOutcome turns into ErrEntityNotFound.
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(ResidencePK(tenant_id, house_id), kMetadataSK)},
                  {"ConditionExpression", "attribute_exists(PK)"}};
  return WriteOutcome(DeleteItemSettled(ctx, *client_, table_name_, request), ErrEntityNotFound(),
                      "residence delete failed");
}

}  // namespace tolvia::infrastructure::dynamodb
