/*
 * Keeps one item for each tenant and submission and moves it through its life with conditional
 * single-item writes, so that calls racing on one key are settled by the table and not by a lock
 * here. Reserve and ReserveClaiming share Put, which makes the item or, when refused, reads it to
 * tell a repeat for the same record from another record's reservation. ClaimReceipt and
 * GiveBackClaim set and clear the receipt's claim on that item, and Release deletes it. Each write
 * checks its key against the limits first and hands the settled result to WriteOutcome, which
 * picks the error the caller sees.
 */
#include "internal/infrastructure/dynamodb/submission_repo.hpp"

#include <nlohmann/json.hpp>

#include "internal/base/random.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/key_limits.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
namespace repository = domain::repository;

namespace {

// The same for each reservation, so the partition key alone tells them apart and a submission has
// at most one item.
constexpr const char* kSubmissionSK = "SUBMISSION";

// Tenant "t1" with submission "s1" gives "TENANT#t1#SUBMISSION#s1". Stored reservations are found
// only by this exact text: after a change of its form a repeated press would miss its item and
// reserve anew.
std::string SubmissionPK(std::string_view tenant_id, std::string_view submission_id) {
  return TenantPK(tenant_id) + "#SUBMISSION#" + std::string(submission_id);
}

// Release's refusal. It covers a reservation for another record and also no reservation, since a
// missing item has no recordId that could match.
const base::Error& ErrNotReservedForRecord() {
  static const base::Error err = base::Error::New("submission not reserved for this record");
  return err;
}

// ClaimReceipt's refusal, given both when a claim stands and when the submission was never
// reserved.
const base::Error& ErrReceiptClaimed() {
  static const base::Error err = base::Error::New("submission receipt already claimed");
  return err;
}

// GiveBackClaim's refusal: a reservation stands, but its claim is not the one the caller named.
const base::Error& ErrClaimNotHeld() {
  static const base::Error err = base::Error::New("submission receipt claim not held");
  return err;
}

}  // namespace

SubmissionRepo::SubmissionRepo(std::shared_ptr<TableClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<SubmissionRepo> NewSubmissionRepo(std::shared_ptr<TableClient> client, std::string table_name) {
  return std::make_shared<SubmissionRepo>(std::move(client), std::move(table_name));
}

base::Status SubmissionRepo::Reserve(const base::Context& ctx, std::string_view tenant_id,
                                     std::string_view submission_id, std::string_view record_id) {
  // Put's true and false both count as success here, so a repeat for the same record passes like
  // the first call.
  TOLVIA_TRY(Put(ctx, tenant_id, submission_id, record_id, std::nullopt));
  return base::Ok();
}

base::Result<bool> SubmissionRepo::ReserveClaiming(const base::Context& ctx, std::string_view tenant_id,
                                                   std::string_view submission_id, std::string_view record_id,
                                                   std::string_view claim) {
  // On false the earlier item was left as it was and `claim` was not stored, so the caller must
  // not act as the claim's holder.
  return Put(ctx, tenant_id, submission_id, record_id, claim);
}

base::Result<bool> SubmissionRepo::Put(const base::Context& ctx, std::string_view tenant_id,
                                       std::string_view submission_id, std::string_view record_id,
                                       std::optional<std::string_view> claim) {
  const std::string pk = SubmissionPK(tenant_id, submission_id);
  // Checked before any request, so an identifier that makes the key too long fails with nothing
  // written.
  if (base::Error over = CheckKeyLimits(pk, kSubmissionSK)) return base::Fail(over);
  Json item = {{"PK", attr::S(pk)},
               {"SK", attr::S(kSubmissionSK)},
               {"tenantID", attr::S(std::string(tenant_id))},
               {"recordId", attr::S(std::string(record_id))}};
  // The claim is the press's own text, so that a read-back of the put tells
  // this press's reservation from another's.
  if (claim) item["receiptClaim"] = attr::S(std::string(*claim));
  // PutItem replaces a whole item, so without the condition a second press would wipe the record
  // and the claim of the first.
  Json request = {{"TableName", table_name_}, {"Item", std::move(item)}, {"ConditionExpression", kCreateCondition}};
  const base::Error settled = PutItemSettled(ctx, *client_, table_name_, request);
  // Only a refusal needs the read below. A success passes WriteOutcome and gives true; another
  // failure leaves through TOLVIA_TRY. `settled` also fills the place of the refusal's error, as
  // no refusal reaches this branch.
  if (repository::FateOf(settled) != repository::WriteFate::kRefused) {
    TOLVIA_TRY(WriteOutcome(settled, settled, "submission reserve failed"));
    return true;
  }
  // Reserved before: by this submission's own earlier press, or for another record.
  Json get = {{"TableName", table_name_}, {"Key", TableKey(pk, kSubmissionSK)}, {"ConsistentRead", true}};
  // The request asks for a strongly consistent read because an eventually consistent one could
  // miss the very item that refused the put.
  auto answer = client_->GetItem(ctx, get);
  if (!answer) return base::Fail(base::Wrap(answer.error(), "submission read failed"));
  auto stored = answer->find("Item");
  // The put was refused, yet no item is there, as when a Release came in between. Whose
  // reservation it was can't be told, so the refusal is passed on and the put is not tried again.
  if (stored == answer->end() || !stored->is_object()) {
    return base::Fail(base::Wrap(settled, "submission reserve failed"));
  }
  // With "CHG-A1-AAAA" stored, asking for "CHG-A1-AAAA" gives false and asking for "CHG-B2-AAAA"
  // gives ErrSubmissionChanged. An item without a readable recordId is treated like another
  // record's.
  auto reserved = AttrString(*stored, "recordId");
  if (reserved && *reserved == record_id) return false;
  return base::Fail(repository::ErrSubmissionChanged());
}

base::Status SubmissionRepo::Release(const base::Context& ctx, std::string_view tenant_id,
                                     std::string_view submission_id, std::string_view record_id) {
  const std::string pk = SubmissionPK(tenant_id, submission_id);
  if (base::Error over = CheckKeyLimits(pk, kSubmissionSK)) return base::Fail(over);
  // The record is compared inside the delete instead of being read first, so a reservation that
  // changes hands meanwhile is not removed. A receipt claim is not looked at and goes with the
  // item.
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(pk, kSubmissionSK)},
                  {"ConditionExpression", "#r = :r"},
                  {"ExpressionAttributeNames", {{"#r", "recordId"}}},
                  {"ExpressionAttributeValues", {{":r", attr::S(std::string(record_id))}}}};
  return WriteOutcome(DeleteItemSettled(ctx, *client_, table_name_, request), ErrNotReservedForRecord(),
                      "submission release failed");
}

base::Status SubmissionRepo::GiveBackClaim(const base::Context& ctx, std::string_view tenant_id,
                                           std::string_view submission_id, std::string_view record_id,
                                           std::string_view claim) {
  const std::string pk = SubmissionPK(tenant_id, submission_id);
  if (base::Error over = CheckKeyLimits(pk, kSubmissionSK)) return base::Fail(over);
  // Moved aside rather than removed, so that a read-back can tell it was given
  // back; with no reservation yet, the item made is one without a claim.
  Json given = attr::S(std::string(claim));
  Json record = attr::S(std::string(record_id));
  // If the claim matches, it moves to claimGivenBack and the stored record and tenant stay, thanks
  // to if_not_exists. If no item exists, UpdateItem makes one with the given record and tenant,
  // and a late put by the holder is then refused. If an item has another claim or none, the
  // condition fails. The condition does not compare record_id.
  Json request = {
      {"TableName", table_name_},
      {"Key", TableKey(pk, kSubmissionSK)},
      {"UpdateExpression", "SET #g = :c, #r = if_not_exists(#r, :r), #t = if_not_exists(#t, :t) REMOVE #c"},
      {"ConditionExpression", "attribute_not_exists(PK) OR #c = :c"},
      {"ExpressionAttributeNames", {{"#c", "receiptClaim"}, {"#g", "claimGivenBack"}, {"#r", "recordId"}, {"#t", "tenantID"}}},
      {"ExpressionAttributeValues", {{":c", given}, {":r", record}, {":t", attr::S(std::string(tenant_id))}}}};
  return WriteOutcome(
      UpdateItemSettled(ctx, *client_, table_name_, request, {{"claimGivenBack", given}, {"recordId", record}}),
      ErrClaimNotHeld(), "submission claim give-back failed");
}

base::Status SubmissionRepo::ClaimReceipt(const base::Context& ctx, std::string_view tenant_id,
                                          std::string_view submission_id) {
  const std::string pk = SubmissionPK(tenant_id, submission_id);
  if (base::Error over = CheckKeyLimits(pk, kSubmissionSK)) return base::Fail(over);
  // The claim is this call's own text, so that reading it back tells this
  // call's claim from another's.
  TOLVIA_TRY_ASSIGN(auto bytes, base::RandomBytes(16));
  // 16 bytes become 32 hex characters. The text is not returned, so a caller of ClaimReceipt has
  // nothing to hand to GiveBackClaim.
  Json claim = attr::S(base::HexEncode(bytes));
  // UpdateItem creates a missing item, so attribute_exists(PK) is needed to keep a claim from
  // making a reservation that names no record. The other half lets one call win, until
  // GiveBackClaim removes the attribute and the receipt can be claimed again.
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(pk, kSubmissionSK)},
                  {"UpdateExpression", "SET #c = :c"},
                  {"ConditionExpression", "attribute_exists(PK) AND attribute_not_exists(#c)"},
                  {"ExpressionAttributeNames", {{"#c", "receiptClaim"}}},
                  {"ExpressionAttributeValues", {{":c", claim}}}};
  return WriteOutcome(UpdateItemSettled(ctx, *client_, table_name_, request, {{"receiptClaim", claim}}),
                      ErrReceiptClaimed(), "submission receipt claim failed");
}

}  // namespace tolvia::infrastructure::dynamodb
