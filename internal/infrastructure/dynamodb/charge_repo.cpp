#include "internal/infrastructure/dynamodb/charge_repo.hpp"

#include <nlohmann/json.hpp>

#include "internal/base/text.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
using domain::entity::Charge;

ChargeRepo::ChargeRepo(std::shared_ptr<DynamoDBClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<ChargeRepo> NewChargeRepo(std::shared_ptr<DynamoDBClient> client,
                                          std::string table_name) {
  return std::make_shared<ChargeRepo>(std::move(client), std::move(table_name));
}

base::Status ChargeRepo::Save(const base::Context& ctx, const Charge& charge) {
  auto item = ChargeToItem(charge);
  if (!item) return base::Fail(base::Wrap(item.error(), "charge marshal failed"));
  Json request = {{"TableName", table_name_},
                  {"Item", std::move(*item)},
                  {"ConditionExpression", "attribute_not_exists(PK)"}};
  auto answer = client_->PutItem(ctx, request);
  if (!answer) {
    if (IsConditionalCheckFailed(answer.error())) {
      return base::Fail(NewConflictError("charge already exists"));
    }
    return base::Fail(base::Wrap(answer.error(), "charge save failed"));
  }
  return base::Ok();
}

base::Result<std::optional<Charge>> ChargeRepo::FindByID(const base::Context& ctx,
                                                         std::string_view charge_id) {
  Json request = {
      {"TableName", table_name_},
      {"IndexName", "GSI4"},
      {"KeyConditionExpression", "#pk = :pk"},
      {"ExpressionAttributeNames", {{"#pk", "GSI4PK"}}},
      {"ExpressionAttributeValues", {{":pk", attr::S("CHARGE#" + std::string(charge_id))}}},
      {"Limit", 1}};
  auto entries = QueryFirstPage(ctx, *client_, request);
  if (!entries) return base::Fail(base::Wrap(entries.error(), "charge find by id failed"));
  if (entries->empty()) return std::optional<Charge>();
  auto target = ParseGSI4SK(entries->front(), "CHARGE");
  if (!target) return base::Fail(target.error());
  auto item = GetOne(ctx, *client_, table_name_, target->pk, target->sk);
  if (!item) return base::Fail(base::Wrap(item.error(), "charge fetch by gsi4 failed"));
  if (!*item) return std::optional<Charge>();
  auto charge = ItemToCharge(**item);
  if (!charge) return base::Fail(charge.error());
  if (charge->ChargeID() != charge_id || charge->TenantID() != target->tenant_id ||
      charge->HouseID() != target->house_id) {
    return std::optional<Charge>();
  }
  return std::optional<Charge>(std::move(*charge));
}

base::Result<std::vector<Charge>> ChargeRepo::FindByResidence(const base::Context& ctx,
                                                              std::string_view tenant_id,
                                                              std::string_view house_id) {
  Json request = {
      {"TableName", table_name_},
      {"KeyConditionExpression", "#pk = :pk AND begins_with(#sk, :sk)"},
      {"ExpressionAttributeNames", {{"#pk", "PK"}, {"#sk", "SK"}}},
      {"ExpressionAttributeValues",
       {{":pk", attr::S(ResidencePK(tenant_id, house_id))}, {":sk", attr::S("CHARGE#")}}},
      {"ScanIndexForward", true}};
  auto items = QueryFirstPage(ctx, *client_, request);
  if (!items) return base::Fail(base::Wrap(items.error(), "charge find by residence failed"));
  return DecodeAll<Charge>(*items, ItemToCharge, "unmarshal charge");
}

base::Result<std::vector<Charge>> ChargeRepo::FindConfirmedChargesByMonthRange(
    const base::Context& ctx, std::string_view tenant_id, std::string_view first_month,
    std::string_view last_month) {
  Json request = {
      {"TableName", table_name_},
      {"IndexName", "GSI5"},
      {"KeyConditionExpression", "#pk = :pk AND #sk BETWEEN :start AND :end"},
      {"FilterExpression", "#status = :confirmed"},
      {"ExpressionAttributeNames", {{"#pk", "GSI5PK"}, {"#sk", "GSI5SK"}, {"#status", "status"}}},
      {"ExpressionAttributeValues",
       {{":pk", attr::S(GSI5PK(tenant_id))},
        {":start", attr::S(first_month)},
        {":end", attr::S(std::string(last_month) + "~")},
        {":confirmed", attr::S("confirmed")}}}};
  auto items = QueryAllPages(ctx, *client_, std::move(request));
  if (!items) {
    return base::Fail(base::Wrap(items.error(), "find confirmed charges by month range failed"));
  }
  return DecodeAll<Charge>(*items, ItemToCharge, "unmarshal charge");
}

base::Status ChargeRepo::Revert(const base::Context& ctx, std::string_view charge_id) {
  auto found = FindByID(ctx, charge_id);
  if (!found) return base::Fail(base::Wrap(found.error(), "charge revert lookup failed"));
  if (!*found) return base::Fail("charge " + base::Quote(charge_id) + " not found");
  const Charge& charge = **found;
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(ResidencePK(charge.TenantID(), charge.HouseID()),
                                   ChargeSK(charge.ChargeID()))},
                  {"UpdateExpression", "SET #s = :reverted"},
                  {"ConditionExpression", "attribute_exists(PK) AND #s = :confirmed"},
                  {"ExpressionAttributeNames", {{"#s", "status"}}},
                  {"ExpressionAttributeValues",
                   {{":reverted", attr::S("reverted")}, {":confirmed", attr::S("confirmed")}}}};
  auto answer = client_->UpdateItem(ctx, request);
  if (!answer) {
    if (IsConditionalCheckFailed(answer.error())) {
      return base::Fail(NewConflictError("charge is not confirmed and cannot be reverted"));
    }
    return base::Fail(base::Wrap(answer.error(), "charge revert failed"));
  }
  return base::Ok();
}

}  // namespace tolvia::infrastructure::dynamodb
