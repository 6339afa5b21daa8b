/*
 * Builds a community's residences and payments from a single query instead of one for each kind.
 * ReadLedger derives the year prefix, LedgerQuery puts the month choice into the table's filter,
 * QueryHouseKeys fetches the items, and Collected sorts each one into its list. The month rule is
 * written twice, as filter text in LedgerQuery and as code in MonthSelected, and the two must
 * change together or the payment list will no longer match what the table was asked for.
 */
#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/house_ranges.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
using domain::entity::Payment;
using domain::entity::Residence;
using domain::repository::CommunityLedger;
using domain::repository::PaymentMonths;

namespace {

constexpr std::string_view kHousePrefix = "HOUSE#";

// What the table's filter keeps of the payments, tested again here so that an
// item is a payment exactly when the filter's month test let it through.
bool MonthSelected(const Json& item, const PaymentMonths& months, const std::string& year_prefix) {
  if (!item.contains("monthPaid")) return false;
  const std::string month = OptString(item, "monthPaid");
  if (months.kind == PaymentMonths::Kind::kYear) return month.starts_with(year_prefix);
  // Both ends are included and the order is that of the bytes, as with BETWEEN on DynamoDB
  // strings: "2024-02" to "2024-04" accepts "2024-02", "2024-03" and "2024-04".
  return months.first_month <= month && month <= months.last_month;
}

Json LedgerQuery(const std::string& table, std::string_view tenant_id, const PaymentMonths& months,
                 const std::string& year_prefix) {
  Json request = PrefixQuery(table, kGSI1Keys, GSI1PK(tenant_id), kHousePrefix);
  Json& names = request["ExpressionAttributeNames"];
  names["#main_sk"] = "SK";
  names["#monthPaid"] = "monthPaid";
  Json& values = request["ExpressionAttributeValues"];
  values[":metadata"] = attr::S(kMetadataSK);
  // The two halves are joined with OR because one query serves both lists: a residence record
  // passes by its sort key whatever its month, and other items pass only by the month test.
  std::string filter = "#main_sk = :metadata OR ";
  if (months.kind == PaymentMonths::Kind::kYear) {
    filter += "begins_with(#monthPaid, :year_prefix)";
    // Each branch defines only the values its own clause uses, as DynamoDB rejects a request with
    // unused ones.
    values[":year_prefix"] = attr::S(year_prefix);
  } else {
    filter += "#monthPaid BETWEEN :startMonth AND :endMonth";
    values[":startMonth"] = attr::S(months.first_month);
    values[":endMonth"] = attr::S(months.last_month);
  }
  request["FilterExpression"] = std::move(filter);
  request["ScanIndexForward"] = true;
  // SK has to be fetched because Take recognises a residence by it, not just because it is a key.
  std::vector<std::string_view> projected = {"PK", "SK"};
  for (std::string_view a : ResidenceReadAttributes()) projected.push_back(a);
  for (std::string_view a : PaymentReadAttributes()) projected.push_back(a);
  ProjectAttributes(request, projected);
  return request;
}

// What the pass collected.
struct Collected {
  std::vector<Residence> residences;
  std::vector<Payment> payments;

  // The two tests are independent, not alternatives: a residence record that also carries a
  // selected monthPaid is tried as a payment too, just as the month filter alone would have
  // returned it. A failed decode in one half does not stop the other.
  void Take(Json&& item, const PaymentMonths& months, const std::string& year_prefix) {
    // Moving the item into a local releases its JSON when the call ends, so memory does not hold
    // the full raw result beside the decoded lists.
    const Json taken = std::move(item);
    if (OptString(taken, "SK") == kMetadataSK) {
      auto residence = ItemToResidence(taken);
      if (residence) {
        residences.push_back(std::move(*residence));
      } else {
        LogUndecodable(taken, residence.error(), "unmarshal residence");
      }
    }
    if (MonthSelected(taken, months, year_prefix)) {
      auto payment = ItemToPayment(taken);
      if (payment) {
        payments.push_back(std::move(*payment));
      } else {
        LogUndecodable(taken, payment.error(), "unmarshal payment");
      }
    }
  }
};

}  // namespace

CommunityLedgerRepo::CommunityLedgerRepo(std::shared_ptr<TableClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<CommunityLedgerRepo> NewCommunityLedgerRepo(std::shared_ptr<TableClient> client,
                                                            std::string table_name) {
  return std::make_shared<CommunityLedgerRepo>(std::move(client), std::move(table_name));
}

CommunityLedger CommunityLedgerRepo::ReadLedger(const base::Context& ctx, std::string_view tenant_id,
                                                const PaymentMonths& months) {
  // For the year 2024 this is "2024-". It is computed for a month range as well, where neither the
  // filter nor MonthSelected looks at it.
  const std::string year_prefix = std::to_string(months.year) + "-";
  auto items = QueryHouseKeys(ctx, *client_, LedgerQuery(table_name_, tenant_id, months, year_prefix));
  CommunityLedger ledger;
  if (!items) {
    // Both halves wrap the same query error, each under the text its separate list would give, so
    // the payment texts here need to stay equal to those in FindByTenantAndYear and
    // FindByMonthRange.
    ledger.residences = base::Fail(base::Wrap(items.error(), "residence find by tenant failed"));
    ledger.payments = base::Fail(base::Wrap(items.error(), months.kind == PaymentMonths::Kind::kYear
                                                               ? "payment find by tenant and year failed"
                                                               : "find payments by month range failed"));
    return ledger;
  }
  Collected got;
  // Items are taken one after another in the order the query returned them, and that order carries
  // over to both lists.
  for (Json& item : *items) got.Take(std::move(item), months, year_prefix);
  ledger.residences = std::move(got.residences);
  ledger.payments = std::move(got.payments);
  return ledger;
}

}  // namespace tolvia::infrastructure::dynamodb
