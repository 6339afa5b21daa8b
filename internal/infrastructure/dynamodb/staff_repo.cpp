#include "internal/infrastructure/dynamodb/staff_repo.hpp"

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
using domain::entity::Staff;

StaffRepo::StaffRepo(std::shared_ptr<DynamoDBClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<StaffRepo> NewStaffRepo(std::shared_ptr<DynamoDBClient> client,
                                        std::string table_name) {
  return std::make_shared<StaffRepo>(std::move(client), std::move(table_name));
}

base::Status StaffRepo::Create(const base::Context& ctx, const Staff& staff) {
  auto item = StaffToItem(staff);
  if (!item) return base::Fail(base::Wrap(item.error(), "membership marshal failed"));
  return PutNew(ctx, *client_, table_name_, std::move(*item), "staff already exists",
                "staff create failed");
}

base::Result<std::optional<Staff>> StaffRepo::FindByTenantAndEmail(const base::Context& ctx,
                                                                   std::string_view tenant_id,
                                                                   std::string_view email) {
  return FindOne<Staff>(ctx, *client_, table_name_, TenantPK(tenant_id), StaffUserSK(email),
                        ItemToStaff, "staff find by tenant and email failed");
}

base::Result<std::vector<Staff>> StaffRepo::FindMembershipsByEmail(const base::Context& ctx,
                                                                   std::string_view email) {
  Json request = {{"TableName", table_name_},
                  {"IndexName", "GSI3"},
                  {"KeyConditionExpression", "#pk = :pk AND begins_with(#sk, :sk)"},
                  {"ExpressionAttributeNames", {{"#pk", "GSI3PK"}, {"#sk", "GSI3SK"}}},
                  {"ExpressionAttributeValues",
                   {{":pk", attr::S(StaffEmailPK(email))}, {":sk", attr::S("TENANT#")}}},
                  {"ScanIndexForward", true}};
  return DecodeQueried<Staff>(QueryAllPages(ctx, *client_, std::move(request)),
                              "staff find memberships by email failed", ItemToStaff,
                              "unmarshal staff");
}

base::Result<std::optional<Staff>> StaffRepo::FindByEmail(const base::Context& ctx,
                                                          std::string_view email) {
  TOLVIA_TRY_ASSIGN(auto memberships, FindMembershipsByEmail(ctx, email));
  if (memberships.empty()) return std::optional<Staff>();
  return std::optional<Staff>(std::move(memberships.front()));
}

base::Result<std::vector<Staff>> StaffRepo::FindByTenant(const base::Context& ctx,
                                                         std::string_view tenant_id) {
  Json request = {{"TableName", table_name_},
                  {"KeyConditionExpression", "#pk = :pk AND begins_with(#sk, :sk)"},
                  {"ExpressionAttributeNames", {{"#pk", "PK"}, {"#sk", "SK"}}},
                  {"ExpressionAttributeValues",
                   {{":pk", attr::S(TenantPK(tenant_id))}, {":sk", attr::S("USER#")}}},
                  {"ScanIndexForward", true}};
  return DecodeQueried<Staff>(QueryFirstPage(ctx, *client_, request), "staff find by tenant failed",
                              ItemToStaff, "unmarshal staff");
}

base::Status StaffRepo::Update(const base::Context& ctx, const Staff& staff) {
  std::string expression = "SET #n = :n, #r = :r, #s = :s";
  Json names = {{"#n", "name"}, {"#r", "role"}, {"#s", "status"}};
  Json values = {{":n", attr::S(staff.Name())},
                 {":r", attr::S(staff.Role().String())},
                 {":s", attr::S(staff.Status().String())}};
  if (!staff.AppVersion().empty()) {
    expression += ", #av = :av";
    names["#av"] = "appVersion";
    values[":av"] = attr::S(staff.AppVersion());
  }
  if (!staff.OS().empty()) {
    expression += ", #os = :os";
    names["#os"] = "os";
    values[":os"] = attr::S(staff.OS());
  }
  if (!base::IsZero(staff.LastSeen())) {
    expression += ", #ls = :ls";
    names["#ls"] = "lastSeen";
    values[":ls"] = attr::S(StoredTime(staff.LastSeen()));
  }
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(TenantPK(staff.TenantID()), StaffUserSK(staff.Email()))},
                  {"UpdateExpression", expression},
                  {"ConditionExpression", "attribute_exists(PK)"},
                  {"ExpressionAttributeNames", std::move(names)},
                  {"ExpressionAttributeValues", std::move(values)}};
  return WriteOutcome(client_->UpdateItem(ctx, request), ErrEntityNotFound(),
                      "staff update failed");
}

base::Status StaffRepo::Delete(const base::Context& ctx, std::string_view tenant_id,
                               std::string_view email) {
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(TenantPK(tenant_id), StaffUserSK(email))},
                  {"ConditionExpression", "attribute_exists(PK)"}};
  return WriteOutcome(client_->DeleteItem(ctx, request), ErrEntityNotFound(),
                      "staff delete failed");
}

}  // namespace tolvia::infrastructure::dynamodb
