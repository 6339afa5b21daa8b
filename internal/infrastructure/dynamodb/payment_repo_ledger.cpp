#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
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

// What the table's filter keeps of the payments, tested again here so that an
// item is a payment exactly when the filter's month test let it through.
bool MonthSelected(const Json& item, const PaymentMonths& months, const std::string& year_prefix) {
  if (!item.contains("monthPaid")) return false;
  const std::string month = OptString(item, "monthPaid");
  if (months.kind == PaymentMonths::Kind::kYear) return month.starts_with(year_prefix);
  return months.first_month <= month && month <= months.last_month;
}

Json LedgerQuery(const std::string& table, std::string_view tenant_id, const PaymentMonths& months,
                 const std::string& year_prefix) {
  Json names = {{"#pk", "GSI1PK"}, {"#sk", "GSI1SK"}, {"#main_sk", "SK"}, {"#monthPaid", "monthPaid"}};
  Json values = {{":pk", attr::S(GSI1PK(tenant_id))},
                 {":sk", attr::S("HOUSE#")},
                 {":metadata", attr::S(kMetadataSK)}};
  std::string filter = "#main_sk = :metadata OR ";
  if (months.kind == PaymentMonths::Kind::kYear) {
    filter += "begins_with(#monthPaid, :year_prefix)";
    values[":year_prefix"] = attr::S(year_prefix);
  } else {
    filter += "#monthPaid BETWEEN :startMonth AND :endMonth";
    values[":startMonth"] = attr::S(months.first_month);
    values[":endMonth"] = attr::S(months.last_month);
  }
  Json request = {{"TableName", table},
                  {"IndexName", "GSI1"},
                  {"KeyConditionExpression", "#pk = :pk AND begins_with(#sk, :sk)"},
                  {"FilterExpression", std::move(filter)},
                  {"ExpressionAttributeNames", std::move(names)},
                  {"ExpressionAttributeValues", std::move(values)},
                  {"ScanIndexForward", true}};
  std::vector<std::string_view> projected = {"SK"};
  for (std::string_view a : ResidenceReadAttributes()) projected.push_back(a);
  for (std::string_view a : PaymentReadAttributes()) projected.push_back(a);
  ProjectAttributes(request, projected);
  return request;
}

}  // namespace

CommunityLedgerRepo::CommunityLedgerRepo(std::shared_ptr<DynamoDBClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<CommunityLedgerRepo> NewCommunityLedgerRepo(std::shared_ptr<DynamoDBClient> client,
                                                            std::string table_name) {
  return std::make_shared<CommunityLedgerRepo>(std::move(client), std::move(table_name));
}

CommunityLedger CommunityLedgerRepo::ReadLedger(const base::Context& ctx, std::string_view tenant_id,
                                                const PaymentMonths& months) {
  const std::string year_prefix = std::to_string(months.year) + "-";
  std::vector<Residence> residences;
  std::vector<Payment> payments;
  base::Error residence_error;
  base::Error payment_error;
  base::Status walked = QueryEachItem(
      ctx, *client_, LedgerQuery(table_name_, tenant_id, months, year_prefix), [&](Json&& item) {
        const Json taken = std::move(item);
        if (!residence_error && OptString(taken, "SK") == kMetadataSK) {
          auto residence = ItemToResidence(taken);
          if (residence) {
            residences.push_back(std::move(*residence));
          } else {
            residence_error = base::Wrap(residence.error(), "unmarshal residence");
          }
        }
        if (!payment_error && MonthSelected(taken, months, year_prefix)) {
          auto payment = ItemToPayment(taken);
          if (payment) {
            payments.push_back(std::move(*payment));
          } else {
            payment_error = base::Wrap(payment.error(), "unmarshal payment");
          }
        }
      });
  if (!walked) {
    residence_error = base::Wrap(walked.error(), "residence find by tenant failed");
    payment_error = base::Wrap(walked.error(), months.kind == PaymentMonths::Kind::kYear
                                                   ? "payment find by tenant and year failed"
                                                   : "find payments by month range failed");
  }
  CommunityLedger ledger;
  if (residence_error) {
    ledger.residences = base::Fail(std::move(residence_error));
  } else {
    ledger.residences = std::move(residences);
  }
  if (payment_error) {
    ledger.payments = base::Fail(std::move(payment_error));
  } else {
    ledger.payments = std::move(payments);
  }
  return ledger;
}

}  // namespace tolvia::infrastructure::dynamodb
