/*
 * Keeps charges in the DynamoDB table: saves new ones, finds them by id, residence or month range,
 * and turns a confirmed one into a reverted one. Each read builds its query, lets a shared helper
 * run it and decodes the items with ItemToCharge. Revert first uses FindByID to learn the charge's
 * table key, then leaves the decision on its status to a condition that the service checks in the
 * same step as the write.
 */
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

// The methods dereference client_ without a check, so they rely on ClientOrMissing to give back a
// usable pointer whatever was passed in.
ChargeRepo::ChargeRepo(std::shared_ptr<TableClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<ChargeRepo> NewChargeRepo(std::shared_ptr<TableClient> client,
                                          std::string table_name) {
  return std::make_shared<ChargeRepo>(std::move(client), std::move(table_name));
}

base::Status ChargeRepo::Save(const base::Context& ctx, const Charge& charge) {
  // Converted before any call, so a charge that cannot become an item fails without touching the
  // table.
  auto item = ChargeToItem(charge);
  if (!item) return base::Fail(base::Wrap(item.error(), "charge marshal failed"));
  return PutNew(ctx, *client_, table_name_, std::move(*item), "charge already exists",
                "charge save failed");
}

base::Result<std::optional<Charge>> ChargeRepo::FindByID(const base::Context& ctx,
                                                         std::string_view charge_id) {
  // The table key needs tenant and house, which an id alone does not give, so the lookup goes
  // through GSI4. The two texts tell a failed index lookup from a failed fetch; an unknown id is
  // an empty optional, not an error.
  return FindByGSI4<Charge>(ctx, *client_, table_name_, "CHARGE", charge_id, ItemToCharge,
                            &Charge::ChargeID, "charge find by id failed",
                            "charge fetch by gsi4 failed");
}

base::Result<std::vector<Charge>> ChargeRepo::FindByResidence(const base::Context& ctx,
                                                              std::string_view tenant_id,
                                                              std::string_view house_id) {
  // Other kinds of item can lie in a residence's partition, and the prefix keeps them out. Results
  // come in ascending order of sort key.
  Json request = PrefixQuery(table_name_, kTableKeys, ResidencePK(tenant_id, house_id), "CHARGE#");
  request["ScanIndexForward"] = true;
  return DecodeQueried<Charge>(QueryAllPages(ctx, *client_, std::move(request)),
                               "charge find by residence failed", ItemToCharge, "unmarshal charge");
}

base::Result<std::vector<Charge>> ChargeRepo::FindConfirmedChargesByMonthRange(
    const base::Context& ctx, std::string_view tenant_id, std::string_view first_month,
    std::string_view last_month) {
  // The "~" makes the last month inclusive: it sorts after digits, letters and "#", so for
  // "2024-05" a key such as "2024-05#x" still lies below "2024-05~". The filter runs after the key
  // range is read, so a page may come back empty while later ones hold matches; all pages must be
  // followed. "status" is a reserved word in DynamoDB expressions, hence its placeholder.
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
  return DecodeQueried<Charge>(QueryAllPages(ctx, *client_, std::move(request)),
                               "find confirmed charges by month range failed", ItemToCharge,
                               "unmarshal charge");
}

base::Status ChargeRepo::Revert(const base::Context& ctx, std::string_view charge_id) {
  auto found = FindByID(ctx, charge_id);
  if (!found) return base::Fail(base::Wrap(found.error(), "charge revert lookup failed"));
  if (!*found) return base::Fail("charge " + base::Quote(charge_id) + " not found");
  // Refers into found, which must stay alive until the request and the settled values are built.
  const Charge& charge = **found;
  // UpdateItem would create an item that does not exist; the condition prevents that. It also
  // judges the status at the moment of the write, so a charge changed since the lookup, or one
  // already reverted, is refused.
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(ResidencePK(charge.TenantID(), charge.HouseID()),
                                   ChargeSK(charge.ChargeID()))},
                  {"UpdateExpression", "SET #s = :reverted"},
                  {"ConditionExpression", "attribute_exists(PK) AND #s = :confirmed"},
                  {"ExpressionAttributeNames", {{"#s", "status"}}},
                  {"ExpressionAttributeValues",
                   {{":reverted", attr::S("reverted")}, {":confirmed", attr::S("confirmed")}}}};
  // The attributes passed along describe the item as this update leaves it: status reverted, under
  // this charge's id. A refused condition is reported as the conflict error, other failures under
  // the general text.
  return WriteOutcome(UpdateItemSettled(ctx, *client_, table_name_, request,
                                        {{"status", attr::S("reverted")}, {"chargeID", attr::S(charge.ChargeID())}}),
                      NewConflictError("charge is not confirmed and cannot be reverted"),
                      "charge revert failed");
}

}  // namespace tolvia::infrastructure::dynamodb
