#include "internal/infrastructure/dynamodb/residence_repo.hpp"

#include <nlohmann/json.hpp>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
using domain::entity::Residence;

ResidenceRepo::ResidenceRepo(std::shared_ptr<DynamoDBClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<ResidenceRepo> NewResidenceRepo(std::shared_ptr<DynamoDBClient> client,
                                                std::string table_name) {
  return std::make_shared<ResidenceRepo>(std::move(client), std::move(table_name));
}

base::Status ResidenceRepo::Create(const base::Context& ctx, const Residence& residence) {
  auto item = ResidenceToItem(residence);
  if (!item) return base::Fail(base::Wrap(item.error(), "residence marshal failed"));
  Json request = {{"TableName", table_name_},
                  {"Item", std::move(*item)},
                  {"ConditionExpression", "attribute_not_exists(PK)"}};
  auto answer = client_->PutItem(ctx, request);
  if (!answer) {
    if (IsConditionalCheckFailed(answer.error())) {
      return base::Fail(NewConflictError("residence already exists"));
    }
    return base::Fail(base::Wrap(answer.error(), "residence create failed"));
  }
  return base::Ok();
}

base::Result<std::optional<Residence>> ResidenceRepo::FindByID(const base::Context& ctx,
                                                               std::string_view tenant_id,
                                                               std::string_view house_id) {
  auto item = GetOne(ctx, *client_, table_name_, ResidencePK(tenant_id, house_id), kMetadataSK);
  if (!item) return base::Fail(base::Wrap(item.error(), "residence find failed"));
  if (!*item) return std::optional<Residence>();
  auto residence = ItemToResidence(**item);
  if (!residence) return base::Fail(residence.error());
  return std::optional<Residence>(std::move(*residence));
}

base::Result<std::vector<Residence>> ResidenceRepo::FindByTenant(const base::Context& ctx,
                                                                 std::string_view tenant_id) {
  Json request = {{"TableName", table_name_},
                  {"IndexName", "GSI1"},
                  {"KeyConditionExpression", "#pk = :pk AND begins_with(#sk, :sk)"},
                  {"FilterExpression", "SK = :metadata"},
                  {"ExpressionAttributeNames", {{"#pk", "GSI1PK"}, {"#sk", "GSI1SK"}}},
                  {"ExpressionAttributeValues",
                   {{":pk", attr::S(GSI1PK(tenant_id))},
                    {":sk", attr::S("HOUSE#")},
                    {":metadata", attr::S(kMetadataSK)}}},
                  {"ScanIndexForward", true}};
  auto items = QueryAllPages(ctx, *client_, std::move(request));
  if (!items) return base::Fail(base::Wrap(items.error(), "residence find by tenant failed"));
  return DecodeAll<Residence>(*items, ItemToResidence, "unmarshal residence");
}

base::Status ResidenceRepo::Update(const base::Context& ctx, const Residence& residence) {
  auto fee = MarshalMoneyValue(residence.MonthlyFee());
  if (!fee) return base::Fail(base::Wrap(fee.error(), "marshal residence monthly fee"));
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
  auto answer = client_->UpdateItem(ctx, request);
  if (!answer) {
    if (IsConditionalCheckFailed(answer.error())) return base::Fail(ErrEntityNotFound());
    return base::Fail(base::Wrap(answer.error(), "residence update failed"));
  }
  return base::Ok();
}

base::Status ResidenceRepo::Delete(const base::Context& ctx, std::string_view tenant_id,
                                   std::string_view house_id) {
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(ResidencePK(tenant_id, house_id), kMetadataSK)},
                  {"ConditionExpression", "attribute_exists(PK)"}};
  auto answer = client_->DeleteItem(ctx, request);
  if (!answer) {
    if (IsConditionalCheckFailed(answer.error())) return base::Fail(ErrEntityNotFound());
    return base::Fail(base::Wrap(answer.error(), "residence delete failed"));
  }
  return base::Ok();
}

}  // namespace tolvia::infrastructure::dynamodb
