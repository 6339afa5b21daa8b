#include "internal/infrastructure/dynamodb/staff_repo.hpp"

#include <nlohmann/json.hpp>

#include "internal/base/random.hpp"
#include "internal/base/text.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
using domain::entity::Staff;

StaffRepo::StaffRepo(std::shared_ptr<TableClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<StaffRepo> NewStaffRepo(std::shared_ptr<TableClient> client,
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
  Json request = PrefixQuery(table_name_, kGSI3Keys, StaffEmailPK(email), "TENANT#");
  request["ScanIndexForward"] = true;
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
  Json request = PrefixQuery(table_name_, kTableKeys, TenantPK(tenant_id), "USER#");
  request["ScanIndexForward"] = true;
  ProjectKeyAnd(request, StaffReadAttributes());
  return QueryDecoded<Staff>(ctx, *client_, std::move(request), "staff find by tenant failed", ReadStaff,
                             "unmarshal staff");
}

namespace {

// The UpdateItem of a membership: name, role and status, and the version data
// that is set (never removing stored version data), with the attributes it
// sets.
struct StaffUpdate {
  Json request;
  Json sets;
};

StaffUpdate UpdateRequest(const std::string& table_name, const Staff& staff) {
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
  Json sets = Json::object();
  for (const auto& [placeholder, name] : names.items()) sets[name.get<std::string>()] = values[":" + placeholder.substr(1)];
  return {{{"TableName", table_name},
           {"Key", TableKey(TenantPK(staff.TenantID()), StaffUserSK(staff.Email()))},
           {"UpdateExpression", expression},
           {"ExpressionAttributeNames", std::move(names)},
           {"ExpressionAttributeValues", std::move(values)}},
          std::move(sets)};
}

// Guarded writes.
//
// A guarded write of a membership carries, as its own condition, the role and
// status the membership was read with ("#r = :wasr AND #s = :wass": a missing
// item fails it too). When it takes an active administrator's rights away it
// goes as a TransactWriteItems of that write and a ConditionCheck that the
// keeper (another member the caller found to be an active administrator) still
// has role "admin" and status "active". The service runs transactions
// serialisably: of two administrators demoting, deactivating or deleting each
// other at the same moment (each the other's keeper), the one that commits
// second finds its keeper changed, or is cancelled as conflicting with the
// first; it is never the case that both commit. Every such refusal answers
// ErrStaffChanged(), and the caller decides again from a fresh read. The item
// layout is untouched: the conditions read the attributes every membership
// already has.

void AddGuardOfTarget(Json& request, const domain::repository::StaffWriteGuard& guard) {
  request["ConditionExpression"] = "#r = :wasr AND #s = :wass";
  request["ExpressionAttributeNames"]["#r"] = "role";
  request["ExpressionAttributeNames"]["#s"] = "status";
  request["ExpressionAttributeValues"][":wasr"] = attr::S(guard.role.String());
  request["ExpressionAttributeValues"][":wass"] = attr::S(guard.status.String());
}

Json KeeperCheck(const std::string& table_name, std::string_view tenant_id,
                 std::string_view keeper_email) {
  return {{"TableName", table_name},
          {"Key", TableKey(TenantPK(tenant_id), StaffUserSK(keeper_email))},
          {"ConditionExpression", "#r = :admin AND #s = :active"},
          {"ExpressionAttributeNames", {{"#r", "role"}, {"#s", "status"}}},
          {"ExpressionAttributeValues",
           {{":admin", attr::S(domain::entity::kStaffRoleAdmin.String())},
            {":active", attr::S(domain::entity::kStaffStatusActive.String())}}}};
}

Json TransactionWithKeeper(const char* kind, Json write, Json keeper_check) {
  Json first = Json::object();
  first[kind] = std::move(write);
  Json request = {{"TransactItems", Json::array({std::move(first),
                                                 Json{{"ConditionCheck", std::move(keeper_check)}}})}};
  // The client's own resend of this request is then idempotent.
  if (auto token = base::NewUUIDHex()) request["ClientRequestToken"] = *token;
  return request;
}

// True when every reason of a cancelled transaction is a failed condition, a
// conflict with another transaction, throttling or no fault at all: a fresh
// read and a new decision settle it. Any other reason (a malformed request, say)
// is a fault of its own.
bool CancelledByChangeOrContention(const base::Error& err) {
  const cloud::ServiceError* se = cloud::AsServiceError(err);
  if (se == nullptr) return false;
  Json body = Json::parse(se->body, nullptr, false);
  if (!body.is_object()) return false;
  auto reasons = body.find("CancellationReasons");
  if (reasons == body.end() || !reasons->is_array()) return false;
  for (const Json& reason : *reasons) {
    std::string code;
    if (reason.is_object()) {
      auto it = reason.find("Code");
      if (it != reason.end() && it->is_string()) code = it->get<std::string>();
    }
    if (code.empty() || code == "None" || code == "ConditionalCheckFailed" ||
        code == "TransactionConflict" || code == "ThrottlingError" ||
        code == "ProvisionedThroughputExceeded" || code == "RequestLimitExceeded") {
      continue;
    }
    return false;
  }
  return true;
}

// The answer of a guarded write, decided by the fate the store settled it
// into. A refusal is a change of what was read (ErrStaffChanged), unless a
// reason of its cancelled transaction is a fault of its own; a write stopped
// by another transaction in progress on its item is not stored, and is that
// same contention.
base::Status GuardedOutcome(const base::Error& err, std::string_view failure_prefix) {
  switch (domain::repository::FateOf(err)) {
    case domain::repository::WriteFate::kStored:
      return base::Ok();
    case domain::repository::WriteFate::kRefused:
      if (!IsTransactionCanceled(err) || CancelledByChangeOrContention(err)) {
        return base::Fail(domain::repository::ErrStaffChanged());
      }
      break;
    case domain::repository::WriteFate::kNotStored:
      if (cloud::IsErrorCode(err, "TransactionConflictException")) {
        return base::Fail(domain::repository::ErrStaffChanged());
      }
      break;
    case domain::repository::WriteFate::kUnknown:
      break;
  }
  return base::Fail(base::Wrap(err, failure_prefix));
}

}  // namespace

base::Status StaffRepo::UpdateGuarded(const base::Context& ctx, const Staff& staff,
                                      const domain::repository::StaffWriteGuard& guard) {
  auto [write, sets] = UpdateRequest(table_name_, staff);
  AddGuardOfTarget(write, guard);
  if (guard.keeper_email.empty()) {
    return GuardedOutcome(UpdateItemSettled(ctx, *client_, table_name_, write, std::move(sets)),
                          "staff update failed");
  }
  Leaves leaves = LeavesAttributes(write["Key"], std::move(sets));
  Json transaction = TransactionWithKeeper(
      "Update", std::move(write), KeeperCheck(table_name_, staff.TenantID(), guard.keeper_email));
  return GuardedOutcome(TransactSettled(ctx, *client_, table_name_, transaction, {std::move(leaves)}),
                        "staff update failed");
}

base::Status StaffRepo::DeleteGuarded(const base::Context& ctx, std::string_view tenant_id,
                                      std::string_view email,
                                      const domain::repository::StaffWriteGuard& guard) {
  Json write = {{"TableName", table_name_},
                {"Key", TableKey(TenantPK(tenant_id), StaffUserSK(email))},
                {"ExpressionAttributeNames", Json::object()},
                {"ExpressionAttributeValues", Json::object()}};
  AddGuardOfTarget(write, guard);
  if (guard.keeper_email.empty()) {
    return GuardedOutcome(DeleteItemSettled(ctx, *client_, table_name_, write), "staff delete failed");
  }
  Leaves leaves = LeavesNoItem(write["Key"]);
  Json transaction = TransactionWithKeeper("Delete", std::move(write),
                                           KeeperCheck(table_name_, tenant_id, guard.keeper_email));
  return GuardedOutcome(TransactSettled(ctx, *client_, table_name_, transaction, {std::move(leaves)}),
                        "staff delete failed");
}

base::Status StaffRepo::Delete(const base::Context& ctx, std::string_view tenant_id,
                               std::string_view email) {
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(TenantPK(tenant_id), StaffUserSK(email))},
                  {"ConditionExpression", "attribute_exists(PK)"}};
  return WriteOutcome(DeleteItemSettled(ctx, *client_, table_name_, request), ErrEntityNotFound(),
                      "staff delete failed");
}

}  // namespace tolvia::infrastructure::dynamodb
