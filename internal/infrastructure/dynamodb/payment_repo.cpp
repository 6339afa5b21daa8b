/*
 * Writes payments under conditions that protect stored ones, and reads them back by house,
 * community, month or identifier. Each write turns the payment into item attributes, sends a
 * conditional request and maps a refused condition to a conflict error. Reads use the narrowest
 * key the caller's arguments allow: the house's own partition when the house is known, GSI4 for an
 * identifier, and otherwise the community's GSI1 partition with a filter. Most list reads end in
 * Decode, while the read for many houses decodes item by item so that it can hand each payment to
 * its house.
 */
#include "internal/infrastructure/dynamodb/payment_repo.hpp"

#include <nlohmann/json.hpp>
#include <unordered_map>

#include "internal/cloud/attr.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/batch_reader.hpp"
#include "internal/infrastructure/dynamodb/transact_writer.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/house_ranges.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/key_limits.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
using domain::entity::Payment;

namespace {

// A query of the community's GSI1 partition over its house items, with a filter.
Json TenantHouseQuery(const std::string& table, std::string_view tenant_id,
                      const std::string& filter, Json names, Json values) {
  // The "HOUSE#" prefix also covers items that are not payments, such as residence records, so
  // each caller's filter has to keep those out as well as choose the payments.
  Json request = PrefixQuery(table, kGSI1Keys, GSI1PK(tenant_id), "HOUSE#");
  request["FilterExpression"] = filter;
  // Merging keeps the placeholders PrefixQuery already set for the key condition; assigning would
  // drop them and break the query. A caller's placeholder must not reuse one of those names, since
  // update overwrites equal keys.
  request["ExpressionAttributeNames"].update(names);
  request["ExpressionAttributeValues"].update(values);
  return request;
}

// Selects payments whose month lies in the range, both ends included. The comparison is on text,
// so it follows the calendar only for months of fixed width: "2024-02" to "2024-04" keeps
// "2024-03" but not "2024-10". An item without monthPaid does not match.
Json MonthRangeQuery(const std::string& table, std::string_view tenant_id,
                     std::string_view first_month, std::string_view last_month,
                     bool confirmed_only) {
  Json names = {{"#monthPaid", "monthPaid"}};
  Json values = {{":startMonth", attr::S(first_month)}, {":endMonth", attr::S(last_month)}};
  std::string filter = "#monthPaid BETWEEN :startMonth AND :endMonth";
  if (confirmed_only) {
    filter += " AND #status IN (:confirmed, :settled)";
    // These placeholders are added only together with the clause that uses them, because DynamoDB
    // rejects a request that defines a name or value no expression mentions.
    names["#status"] = "status";
    values[":confirmed"] = attr::S("confirmed");
    values[":settled"] = attr::S("settled");
  }
  return TenantHouseQuery(table, tenant_id, filter, std::move(names), std::move(values));
}

// Gives the payment lists one decoder and one decode text, so that they differ only in their query
// and in the text for a failed one.
base::Result<std::vector<Payment>> Decode(base::Result<std::vector<Json>> items,
                                          std::string_view failed_text) {
  return DecodeQueried<Payment>(std::move(items), failed_text, ItemToPayment, "unmarshal payment");
}

}  // namespace

PaymentRepo::PaymentRepo(std::shared_ptr<TableClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<PaymentRepo> NewPaymentRepo(std::shared_ptr<TableClient> client,
                                            std::string table_name) {
  return std::make_shared<PaymentRepo>(std::move(client), std::move(table_name));
}

// The result is keyed by position in payments, and a position that is absent was written without
// error. The call as a whole fails only when a payment cannot be turned into an item. With three
// payments of which the second already exists, the result holds one entry, under 1.
base::Result<domain::repository::BatchFailures> PaymentRepo::BatchCreate(
    const base::Context& ctx, const std::vector<Payment>& payments) {
  domain::repository::BatchFailures failures;
  if (payments.empty()) return failures;
  std::vector<Json> items;
  items.reserve(payments.size());
  // All items are built before the first request, so a payment that cannot be marshalled stops the
  // batch while nothing has been written yet.
  for (const Payment& payment : payments) {
    auto item = PaymentToItem(payment);
    if (!item) return base::Fail(base::Wrap(item.error(), "payment marshal failed"));
    items.push_back(std::move(*item));
  }
  std::vector<base::Error> errors =
      PutNewItemsInTransactions(ctx, *client_, table_name_, items, kCreateCondition);
  // An error's index is used directly as the payment's position. This holds because items gets
  // exactly one entry per payment, in the same order; skipping a payment in the loop above would
  // shift every later failure.
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const base::Error& err = errors[i];
    if (!err) continue;
    // A refused write means the condition found a stored payment. The conflict is a new error
    // object, so it is marked as refused again for callers that ask for its fate.
    if (domain::repository::FateOf(err) == domain::repository::WriteFate::kRefused) {
      failures[static_cast<int>(i)] = domain::repository::MarkRefused(NewConflictError(kPaymentExists));
    } else if ((base::ContextEnded(err) && !err.Cause()) || IsKeyTooLong(err)) {
      // Not sent: the context's own error, unwrapped, or the key refusal. A
      // wrapped end of the context is a call's failure (an unknown outcome
      // among them), which says the create failed, as Create does.
      failures[static_cast<int>(i)] = err;
    } else {
      failures[static_cast<int>(i)] = base::Wrap(err, "payment create failed");
    }
  }
  return failures;
}

base::Status PaymentRepo::Create(const base::Context& ctx, const Payment& payment) {
  auto item = PaymentToItem(payment);
  if (!item) return base::Fail(base::Wrap(item.error(), "payment marshal failed"));
  return PutNew(ctx, *client_, table_name_, std::move(*item), kPaymentExists,
                "payment create failed");
}

// Unlike Create, this may replace a stored payment. The condition passes when there is no item,
// when the item has no status, or when its status is neither "confirmed" nor "settled": a pending
// payment is overwritten, a settled one gives the conflict. A put replaces the whole item, so
// attributes the new item lacks are gone afterwards.
base::Status PaymentRepo::PutImported(const base::Context& ctx, const Payment& payment) {
  auto item = PaymentToItem(payment);
  if (!item) return base::Fail(base::Wrap(item.error(), "payment marshal failed"));
  Json request = {
      {"TableName", table_name_},
      {"Item", std::move(*item)},
      {"ConditionExpression", "attribute_not_exists(#s) OR (#s <> :confirmed AND #s <> :settled)"},
      {"ExpressionAttributeNames", {{"#s", "status"}}},
      {"ExpressionAttributeValues",
       {{":confirmed", attr::S("confirmed")}, {":settled", attr::S("settled")}}}};
  return WriteOutcome(PutItemSettled(ctx, *client_, table_name_, request),
                      NewConflictError("payment is confirmed or settled and cannot be overwritten"),
                      "payment overwrite failed");
}

// Writes only the amount and the status; the other stored attributes stay as they are, even if the
// given payment differs in them. The house and month form the key, so a payment cannot be moved to
// another month this way.
base::Status PaymentRepo::Update(const base::Context& ctx, const Payment& payment) {
  auto amount = MarshalMoneyValue(payment.Amount());
  if (!amount) return base::Fail(base::Wrap(amount.error(), "marshal payment amount"));
  // States what the item holds once this update has been applied. It must be built before the
  // request, which moves the amount away. An update to "confirmed" shows why it matters: after a
  // first send succeeds, a resend is refused by the condition, although the stored item is what
  // was asked for.
  Json sets = {{"amount", *amount}, {"status", attr::S(payment.Status().String())}};
  // UpdateItem creates an item when the key has none, so without attribute_exists(PK) a missing
  // payment would become a stub holding just the key, amount and status.
  Json request = {
      {"TableName", table_name_},
      {"Key", TableKey(ResidencePK(payment.TenantID(), payment.HouseID()),
                       PaymentSK(payment.MonthPaid()))},
      {"UpdateExpression", "SET #a = :a, #s = :s"},
      {"ConditionExpression", "attribute_exists(PK) AND #s <> :confirmed AND #s <> :settled"},
      {"ExpressionAttributeNames", {{"#a", "amount"}, {"#s", "status"}}},
      {"ExpressionAttributeValues",
       {{":a", std::move(*amount)},
        {":s", attr::S(payment.Status().String())},
        {":confirmed", attr::S("confirmed")},
        {":settled", attr::S("settled")}}}};
  return WriteOutcome(UpdateItemSettled(ctx, *client_, table_name_, request, std::move(sets)),
                      NewConflictError(kPaymentNotModifiable),
                      "payment update failed");
}

base::Result<std::optional<Payment>> PaymentRepo::FindByResidenceAndMonth(
    const base::Context& ctx, std::string_view tenant_id, std::string_view house_id,
    std::string_view month) {
  return FindOne<Payment>(ctx, *client_, table_name_, ResidencePK(tenant_id, house_id),
                          PaymentSK(month), ItemToPayment,
                          "payment find by residence and month failed");
}

base::Result<std::optional<Payment>> PaymentRepo::FindByID(const base::Context& ctx,
                                                           std::string_view payment_id) {
  // The lookup has two steps, finding the index entry and then fetching the item it names, hence
  // the two error texts. The PaymentID getter lets the fetched payment be compared with the
  // identifier asked for.
  return FindByGSI4<Payment>(ctx, *client_, table_name_, "PAYMENT", payment_id, ItemToPayment,
                             &Payment::PaymentID, "payment find by id failed",
                             "payment fetch by gsi4 failed");
}

base::Result<std::vector<Payment>> PaymentRepo::FindByResidence(const base::Context& ctx,
                                                                std::string_view tenant_id,
                                                                std::string_view house_id) {
  // Within the house's partition the sort key is "PAYMENT#" plus the month, so ascending key order
  // is month order.
  Json request = PrefixQuery(table_name_, kTableKeys, ResidencePK(tenant_id, house_id), "PAYMENT#");
  request["ScanIndexForward"] = true;
  return Decode(QueryAllPages(ctx, *client_, std::move(request)), "payment find by residence failed");
}

base::Result<std::vector<Payment>> PaymentRepo::FindByResidenceAndDateRange(
    const base::Context& ctx, std::string_view tenant_id, std::string_view house_id,
    std::string_view first_month, std::string_view last_month) {
  // Here the month is part of the key, so DynamoDB reads only the range and needs no filter. Both
  // ends are included: "2024-01" to "2024-03" covers three months. The first month must not come
  // after the last, because DynamoDB rejects a key condition whose BETWEEN bounds are reversed.
  Json request = {{"TableName", table_name_},
                  {"KeyConditionExpression", "PK = :pk AND SK BETWEEN :from AND :to"},
                  {"ExpressionAttributeValues",
                   {{":pk", attr::S(ResidencePK(tenant_id, house_id))},
                    {":from", attr::S(PaymentSK(first_month))},
                    {":to", attr::S(PaymentSK(last_month))}}}};
  return Decode(QueryAllPages(ctx, *client_, std::move(request)),
                "payment find by residence and date range failed");
}

base::Result<std::vector<Payment>> PaymentRepo::FindByTenantAndMonth(const base::Context& ctx,
                                                                     std::string_view tenant_id,
                                                                     std::string_view month) {
  // The names argument has to be an empty object rather than a null value, since the JSON
  // library's update throws when given something that is not an object.
  Json request = TenantHouseQuery(table_name_, tenant_id, "monthPaid = :month", Json::object(),
                                  {{":month", attr::S(month)}});
  return Decode(QueryHouseKeys(ctx, *client_, std::move(request)), "payment find by tenant and month failed");
}

base::Result<std::vector<Payment>> PaymentRepo::FindByTenant(const base::Context& ctx,
                                                             std::string_view tenant_id) {
  // With no month to test, payments are told from the other house items by the table's own sort
  // key. DynamoDB forbids a filter on the keys of the index being queried, but SK is not a key of
  // GSI1, so it is allowed here.
  Json request = TenantHouseQuery(table_name_, tenant_id, "begins_with(#main_sk, :payment_prefix)",
                                  {{"#main_sk", "SK"}}, {{":payment_prefix", attr::S("PAYMENT#")}});
  return Decode(QueryHouseKeys(ctx, *client_, std::move(request)), "payment find by tenant failed");
}

base::Result<std::vector<Payment>> PaymentRepo::FindByTenantAndYear(const base::Context& ctx,
                                                                    std::string_view tenant_id,
                                                                    int year) {
  // The dash ends the year, so 2024 gives "2024-", which matches "2024-01" to "2024-12" and
  // nothing with a longer number in front.
  Json request =
      TenantHouseQuery(table_name_, tenant_id, "begins_with(monthPaid, :year_prefix)",
                       Json::object(), {{":year_prefix", attr::S(std::to_string(year) + "-")}});
  return Decode(QueryHouseKeys(ctx, *client_, std::move(request)),
                "payment find by tenant and year failed");
}

base::Result<std::vector<Payment>> PaymentRepo::FindByMonthRange(const base::Context& ctx,
                                                                 std::string_view tenant_id,
                                                                 std::string_view first_month,
                                                                 std::string_view last_month) {
  return Decode(QueryHouseKeys(ctx, *client_,
                               MonthRangeQuery(table_name_, tenant_id, first_month, last_month,
                                               /*confirmed_only=*/false)),
                "find payments by month range failed");
}

// Settled payments are returned along with confirmed ones; a caller that wants only one of the two
// has to look at the status.
base::Result<std::vector<Payment>> PaymentRepo::FindConfirmedPaymentsByMonthRange(
    const base::Context& ctx, std::string_view tenant_id, std::string_view first_month,
    std::string_view last_month) {
  return Decode(QueryHouseKeys(ctx, *client_,
                               MonthRangeQuery(table_name_, tenant_id, first_month, last_month,
                                               /*confirmed_only=*/true)),
                "find confirmed payments by month range failed");
}

// ---- Revert to pending ------------------------------------------------------
// Kept apart from Update, whose condition refuses every confirmed payment: this
// write is the one road by which a confirmed or cancelled payment becomes
// pending again, and it only touches the status of the very payment read.

base::Status PaymentRepo::RevertToPending(const base::Context& ctx, const Payment& payment) {
  // The key names only a house and month, and PutImported can put a different payment there after
  // the caller's read. Comparing the ID makes the write fail in that case instead of reverting a
  // payment the caller never saw. A settled payment is refused too, as its status is not among the
  // two accepted.
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(ResidencePK(payment.TenantID(), payment.HouseID()),
                                   PaymentSK(payment.MonthPaid()))},
                  {"UpdateExpression", "SET #s = :pending"},
                  {"ConditionExpression",
                   "attribute_exists(PK) AND #id = :id AND (#s = :confirmed OR #s = :cancelled)"},
                  {"ExpressionAttributeNames", {{"#s", "status"}, {"#id", "paymentID"}}},
                  {"ExpressionAttributeValues",
                   {{":pending", attr::S("pending")},
                    {":id", attr::S(payment.PaymentID())},
                    {":confirmed", attr::S("confirmed")},
                    {":cancelled", attr::S("cancelled")}}}};
  // Done also when the payment already is pending: a resend of this request
  // finds what its first send did.
  Json sets = {{"status", attr::S("pending")}, {"paymentID", attr::S(payment.PaymentID())}};
  return WriteOutcome(UpdateItemSettled(ctx, *client_, table_name_, request, std::move(sets)),
                      NewConflictError(kPaymentNotRevertible),
                      "payment revert failed");
}

std::vector<domain::repository::PaymentLookup> PaymentRepo::FindByResidencesAndMonths(
    const base::Context& ctx, std::string_view tenant_id,
    const std::vector<domain::repository::HouseMonth>& keys) {
  std::vector<Json> table_keys;
  table_keys.reserve(keys.size());
  // One key per request in the caller's order, repeats included, so that position i here stands
  // for keys[i].
  for (const auto& k : keys) table_keys.push_back(TableKey(ResidencePK(tenant_id, k.house_id), PaymentSK(k.month)));
  std::vector<domain::repository::PaymentLookup> out;
  out.reserve(keys.size());
  // The loop keeps the returned vector alive until it ends, so each payment can be moved out of
  // it. An error stays with its own entry and does not end the loop.
  for (auto& [error, payment] : FindEach<Payment>(ctx, *client_, table_name_, table_keys, ItemToPayment,
                                                  "payment find by residence and month failed")) {
    out.push_back({error, std::move(payment)});
  }
  return out;
}

std::vector<domain::repository::HousePayments> PaymentRepo::FindByResidencesAndDateRange(
    const base::Context& ctx, std::string_view tenant_id, const std::vector<std::string>& house_ids,
    std::string_view first_month, std::string_view last_month) {
  std::vector<domain::repository::HousePayments> out(house_ids.size());
  // Without this return, an empty list of houses would still walk the community's whole partition.
  if (house_ids.empty()) return out;
  // Base PK -> the first position asking for that house; repeats are copied at the end.
  std::unordered_map<std::string, std::size_t> position;
  // try_emplace leaves an existing entry alone, so the first position wins: houses A, B, A give A
  // the position 0 and B the position 1.
  for (std::size_t i = 0; i < house_ids.size(); ++i) position.try_emplace(ResidencePK(tenant_id, house_ids[i]), i);

  Json request = PrefixQuery(table_name_, kGSI1Keys, GSI1PK(tenant_id), "HOUSE#");
  request["FilterExpression"] = "#main_sk BETWEEN :from AND :to";
  request["ExpressionAttributeNames"]["#main_sk"] = "SK";
  request["ExpressionAttributeValues"][":from"] = attr::S(PaymentSK(first_month));
  request["ExpressionAttributeValues"][":to"] = attr::S(PaymentSK(last_month));
  // DynamoDB returns only what is listed here. PK is needed to match an item to its house below,
  // and an attribute the decoder reads but PaymentReadAttributes omits would look absent.
  std::vector<std::string_view> projected = {"PK", "SK"};
  for (std::string_view a : PaymentReadAttributes()) projected.push_back(a);
  ProjectAttributes(request, projected);

  auto walked = QueryHouseKeys(ctx, *client_, std::move(request));
  if (!walked) {
    const base::Error failed = base::Wrap(walked.error(), "payment find by residences and date range failed");
    // All houses share the one walk, so its failure is reported for each of them with an empty
    // list, never as a house without payments.
    for (auto& house : out) house = {failed, {}};
    return out;
  }
  for (Json& item : *walked) {
    // Taking the item into a local frees its JSON at the end of each round, so the raw items and
    // the decoded payments do not both pile up in memory.
    const Json taken = std::move(item);
    auto it = position.find(OptString(taken, "PK"));
    if (it == position.end()) continue;
    auto payment = ItemToPayment(taken);
    if (!payment) {
      LogUndecodable(taken, payment.error(), "unmarshal payment");
      continue;
    }
    out[it->second].payments.push_back(std::move(*payment));
  }
  for (std::size_t i = 0; i < house_ids.size(); ++i) {
    // This runs after all items are handed out, since an earlier copy would miss later payments.
    // For houses A, B, A, position 2 finds first = 0 and copies out[0]; positions 0 and 1 find
    // themselves and are left alone. The source is always a first position, never itself a repeat.
    const std::size_t first = position.at(ResidencePK(tenant_id, house_ids[i]));
    if (first != i) out[i] = out[first];
  }
  return out;
}

}  // namespace tolvia::infrastructure::dynamodb
