/*
 * Stores invitations whose status changes only under a condition on the status found in the table,
 * so of two callers racing for one invitation the later is refused. Where an invitation and a
 * membership must agree, in Accept and in the second attempt of Create, both go into one
 * transaction. Expiry is settled on reading: Get and ListByEmail turn an overdue pending
 * invitation into an expired one, in the object returned and then in the table, while
 * FindByTenantAndEmail and ListByTenant show the status as stored.
 */
#include "internal/infrastructure/dynamodb/invitation_repo.hpp"

#include <nlohmann/json.hpp>

#include "internal/base/text.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
using domain::entity::Invitation;

namespace {
constexpr const char* kPendingOrAccepted = "invitation is already pending or accepted";
constexpr const char* kNotPending = "invitation is not pending";

// `status` is a reserved word in DynamoDB expressions, so each expression here reaches it through
// this alias.
Json StatusNames() { return {{"#status", "status"}}; }

// An item without a status counts as not accepted, which makes Create answer a conflict instead of
// replacing it.
bool StatusIsNotAccepted(const Json& item) {
  return attr::GetS(item, "status").value_or("") != "accepted";
}

// Wraps each action under its kind in one TransactItems list; DynamoDB carries out both or
// neither.
Json TransactionOf(const char* first_kind, Json first, const char* second_kind, Json second) {
  Json items = Json::array();
  Json a = Json::object();
  a[first_kind] = std::move(first);
  Json b = Json::object();
  b[second_kind] = std::move(second);
  items.push_back(std::move(a));
  items.push_back(std::move(b));
  Json request = Json::object();
  request["TransactItems"] = std::move(items);
  return request;
}
}  // namespace

InvitationRepo::InvitationRepo(std::shared_ptr<TableClient> client, std::string table_name,
                               std::shared_ptr<const domain::clock::Clock> clock)
    : client_(ClientOrMissing(std::move(client))),
      table_name_(std::move(table_name)),
      clock_(std::move(clock)) {}

std::shared_ptr<InvitationRepo> NewInvitationRepo(
    std::shared_ptr<TableClient> client, std::string table_name,
    std::shared_ptr<const domain::clock::Clock> clock) {
  return std::make_shared<InvitationRepo>(std::move(client), std::move(table_name),
                                          std::move(clock));
}

// Works in up to two attempts. The conditional put settles the common cases, no invitation yet or
// one that is revoked or expired; only its refusal leads to the read and the replacing
// transaction. The condition sees the stored status, so an overdue invitation still stored as
// pending refuses a new one until a read through Get or ListByEmail has marked it expired.
base::Status InvitationRepo::Create(const base::Context& ctx, const Invitation& invitation) {
  auto item = InvitationToItem(invitation);
  if (!item) return base::Fail(base::Wrap(item.error(), "invitation marshal failed"));
  // The item is copied into this request, not moved, because the replacement further down sends it
  // again.
  Json request = {
      {"TableName", table_name_},
      {"Item", *item},
      {"ConditionExpression", "attribute_not_exists(PK) OR #status IN (:revoked, :expired)"},
      {"ExpressionAttributeNames", StatusNames()},
      {"ExpressionAttributeValues",
       {{":revoked", attr::S("revoked")}, {":expired", attr::S("expired")}}}};
  const base::Error put = PutItemSettled(ctx, *client_, table_name_, request);
  // Success and every error other than a refusal end here. After an unclear outcome the read below
  // could find the invitation this very call stored and report it as a conflict.
  if (domain::repository::FateOf(put) != domain::repository::WriteFate::kRefused) {
    return WriteOutcome(put, put, "invitation create failed");
  }

  // The stored invitation is pending or accepted. An accepted one gives way when
  // the person is no member of the community any more (removed members can be
  // invited back); the membership check and the replacement are one transaction.
  std::string tenant_id = invitation.TenantID();
  std::string email = base::ToLower(invitation.Email());
  // The read has to be consistent: an older copy might not show the status that has just refused
  // the put, and the wrong branch would be taken.
  Json read = {{"TableName", table_name_},
               {"Key", TableKey(TenantPK(tenant_id), InviteSK(email))},
               {"ConsistentRead", true}};
  auto stored = client_->GetItem(ctx, read);
  if (!stored) return base::Fail(base::Wrap(stored.error(), "invitation create failed"));
  // An invitation deleted between the put and this read is answered as a conflict too; the put is
  // not tried again.
  auto stored_item = stored->find("Item");
  if (stored_item == stored->end() || StatusIsNotAccepted(*stored_item)) {
    // The put stays refused: a pending or accepted invitation stood where it
    // would go.
    return WriteOutcome(put, NewConflictError(kPendingOrAccepted), "invitation create failed");
  }
  // A ConditionCheck writes nothing; it cancels the transaction if a staff item exists for this
  // person at the moment of the replacement.
  Json membership_check = {{"TableName", table_name_},
                           {"Key", TableKey(TenantPK(tenant_id), StaffUserSK(email))},
                           {"ConditionExpression", "attribute_not_exists(PK)"}};
  // The status is tested again because another call may have replaced the accepted invitation
  // since the read; its new pending one must not be overwritten.
  Json replace = {{"TableName", table_name_},
                  {"Item", std::move(*item)},
                  {"ConditionExpression", "#status = :accepted"},
                  {"ExpressionAttributeNames", StatusNames()},
                  {"ExpressionAttributeValues", {{":accepted", attr::S("accepted")}}}};
  // Taken before `replace` is moved into the transaction.
  Leaves leaves = LeavesItem(replace["Item"]);
  Json transaction =
      TransactionOf("ConditionCheck", std::move(membership_check), "Put", std::move(replace));
  return WriteOutcome(TransactSettled(ctx, *client_, table_name_, transaction, {std::move(leaves)}),
                      NewConflictError(kPendingOrAccepted), "invitation create failed");
}

base::Result<std::optional<Invitation>> InvitationRepo::FindByTenantAndEmail(
    const base::Context& ctx, std::string_view tenant_id, std::string_view email) {
  return FindOne<Invitation>(ctx, *client_, table_name_, TenantPK(tenant_id), InviteSK(email),
                             ItemToInvitation, "invitation find by tenant and email failed");
}

// The object is expired first and the table after it, so the caller sees the expired status even
// when the update fails. A failed update leaves the item pending, and the next read through here
// tries again.
void InvitationRepo::ApplyLazyExpiry(const base::Context& ctx, Invitation& invitation) {
  if (invitation.Status() != domain::entity::kInvitationStatusPending) return;
  // A repository built without a clock uses the system time.
  base::Time now = clock_ ? clock_->Now() : base::Now();
  if (!invitation.IsExpired(now)) return;
  (void)invitation.Expire();  // a pending invitation can always expire
  // The condition keeps an accept or revoke that landed after the read from being overwritten with
  // expired.
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(TenantPK(invitation.TenantID()), InviteSK(invitation.Email()))},
                  {"UpdateExpression", "SET #status = :expired"},
                  {"ConditionExpression", "#status = :pending"},
                  {"ExpressionAttributeNames", StatusNames()},
                  {"ExpressionAttributeValues",
                   {{":expired", attr::S("expired")}, {":pending", attr::S("pending")}}}};
  (void)client_->UpdateItem(ctx, request);  // best effort: the outcome changes nothing here
}

// An overdue invitation is still returned, with its status changed, not hidden as if it did not
// exist.
base::Result<std::optional<Invitation>> InvitationRepo::Get(const base::Context& ctx,
                                                            std::string_view tenant_id,
                                                            std::string_view email) {
  auto found = FindByTenantAndEmail(ctx, tenant_id, email);
  if (!found || !*found) return found;
  ApplyLazyExpiry(ctx, **found);
  return found;
}

// Reading through Get means an overdue invitation is already expired at the status test and is
// refused there. The pending condition in the transaction repeats the test for a change that lands
// between the read and the write.
base::Status InvitationRepo::Accept(const base::Context& ctx, std::string_view tenant_id,
                                    std::string_view email,
                                    const domain::entity::Staff& membership) {
  TOLVIA_TRY_ASSIGN(auto found, Get(ctx, tenant_id, email));
  if (!found) return base::Fail(ErrEntityNotFound());
  if ((found)->Status() != domain::entity::kInvitationStatusPending) {
    // Refused before it is sent, as its condition would refuse it.
    return base::Fail(domain::repository::MarkRefused(NewConflictError(kNotPending)));
  }
  auto member_item = StaffToItem(membership);
  if (!member_item) return base::Fail(base::Wrap(member_item.error(), "membership marshal failed"));
  Json accept = {{"TableName", table_name_},
                 {"Key", TableKey(TenantPK(tenant_id), InviteSK(email))},
                 {"UpdateExpression", "SET #status = :accepted"},
                 {"ConditionExpression", "#status = :pending"},
                 {"ExpressionAttributeNames", StatusNames()},
                 {"ExpressionAttributeValues",
                  {{":accepted", attr::S("accepted")}, {":pending", attr::S("pending")}}}};
  // Carried out, it leaves the invitation accepted and the membership as sent.
  std::vector<Leaves> leaves = {LeavesAttributes(accept["Key"], {{"status", attr::S("accepted")}}),
                                LeavesItem(*member_item)};
  // The condition protects an existing membership from being overwritten; when it fails, the
  // status update is cancelled as well and the invitation stays pending. `leaves` is built above
  // because the key and the member item are moved from here on.
  Json create = {{"TableName", table_name_},
                 {"Item", std::move(*member_item)},
                 {"ConditionExpression", "attribute_not_exists(PK)"}};
  Json transaction = TransactionOf("Update", std::move(accept), "Put", std::move(create));
  return WriteOutcome(TransactSettled(ctx, *client_, table_name_, transaction, std::move(leaves)),
                      NewConflictError("invitation already accepted or membership already exists"),
                      "invitation accept failed");
}

// Needs no read first. UpdateItem would create a missing item, but the condition fails when there
// is no status to compare, so revoking an unknown invitation writes nothing. An overdue invitation
// still stored as pending can be revoked.
base::Status InvitationRepo::Revoke(const base::Context& ctx, std::string_view tenant_id,
                                    std::string_view email) {
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(TenantPK(tenant_id), InviteSK(email))},
                  {"UpdateExpression", "SET #status = :revoked"},
                  {"ConditionExpression", "#status = :pending"},
                  {"ExpressionAttributeNames", StatusNames()},
                  {"ExpressionAttributeValues",
                   {{":revoked", attr::S("revoked")}, {":pending", attr::S("pending")}}}};
  return WriteOutcome(UpdateItemSettled(ctx, *client_, table_name_, request, {{"status", attr::S("revoked")}}),
                      NewConflictError(kNotPending), "invitation revoke failed");
}

base::Result<std::vector<Invitation>> InvitationRepo::ListByTenant(const base::Context& ctx,
                                                                   std::string_view tenant_id) {
  Json request = PrefixQuery(table_name_, kTableKeys, TenantPK(tenant_id), "INVITE#");
  request["ScanIndexForward"] = true;
  return DecodeQueried<Invitation>(QueryAllPages(ctx, *client_, std::move(request)),
                                   "invitation list by tenant failed", ItemToInvitation,
                                   "unmarshal invitation");
}

// Finds one person's invitations across communities through GSI3. Index reads may lag behind the
// table, but the expiry update tests its condition on the table item itself, so a stale copy
// cannot undo a newer status. Each overdue invitation costs one more request, sent one after
// another.
base::Result<std::vector<Invitation>> InvitationRepo::ListByEmail(const base::Context& ctx,
                                                                  std::string_view email) {
  Json request = PrefixQuery(table_name_, kGSI3Keys, InviteEmailPK(email), "TENANT#");
  request["ScanIndexForward"] = true;
  auto items = QueryAllPages(ctx, *client_, std::move(request));
  if (!items) return base::Fail(base::Wrap(items.error(), "invitation list by email failed"));
  std::vector<Invitation> out;
  out.reserve(items->size());
  for (const Json& item : *items) {
    auto invitation = ItemToInvitation(item);
    // One unreadable item is logged and left out, so it does not hide the person's other
    // invitations.
    if (!invitation) {
      LogUndecodable(item, invitation.error(), "unmarshal invitation");
      continue;
    }
    ApplyLazyExpiry(ctx, *invitation);
    out.push_back(std::move(*invitation));
  }
  return out;
}

}  // namespace tolvia::infrastructure::dynamodb
