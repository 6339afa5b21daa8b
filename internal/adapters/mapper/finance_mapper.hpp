#pragma once
// Transactions, reconciliations and dashboard figures between the interface's
// records and the use cases. Dates travel as "YYYY-MM-DD" and become midnight
// UTC of that day.

#include <string>
#include <string_view>
#include <vector>

#include "internal/adapters/dto/dashboard_dto.hpp"
#include "internal/adapters/dto/finance_dto.hpp"
#include "internal/application/finance/period_summary.hpp"
#include "internal/application/finance/transactions.hpp"
#include "internal/application/payment/dashboard.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/transaction.hpp"

namespace tolvia::adapters::mapper {

// Midnight UTC of a "YYYY-MM-DD" day; anything else (the empty text included)
// fails with "invalid <field> format (expected YYYY-MM-DD): <parser's text>", a
// validation error about that field.
// A day outside the years 1900 to 2200 fails the same way ("… date 9999-12-31
// is out of range") rather than wrapping around.
inline base::Result<base::Time> ParseDateYYYYMMDD(std::string_view field, const std::string& text) {
  const std::string prefix = "invalid " + std::string(field) + " format (expected YYYY-MM-DD)";
  auto day = base::ParseDate(text);
  if (!day) return base::Fail(base::WrapAs(day.error(), base::Invalid(std::string(field)), prefix));
  return *day;
}

// The open ends of a listing: the first and last whole days the time type holds
// safely, so that records other programs stored outside the years a user may
// enter are listed too.
inline base::Time EarliestListDate() {
  return *base::CheckedFromCivil(base::kFirstRepresentableYear + 1, 1, 1);
}
inline base::Time LatestListDate() {
  return *base::CheckedFromCivil(base::kLastRepresentableYear - 1, 12, 31);
}

inline base::Result<application::finance::RecordTransactionInput> ToRecordTransactionInput(
    const dto::RecordTransactionRequest& r, const std::string& tenant_id, const std::string& created_by) {
  auto date = ParseDateYYYYMMDD("dateLogged", r.date_logged);
  if (!date) return base::Fail(date.error());
  return application::finance::RecordTransactionInput{
      tenant_id, domain::vo::TransactionType(r.type), r.amount_cents, r.description, r.category, *date, created_by};
}

inline base::Result<application::finance::UpdateTransactionInput> ToUpdateTransactionInput(
    const dto::UpdateTransactionRequest& r, const std::string& tenant_id) {
  auto date = ParseDateYYYYMMDD("dateLogged", r.date_logged);
  if (!date) return base::Fail(date.error());
  return application::finance::UpdateTransactionInput{tenant_id, r.transaction_id,
                                                      domain::vo::TransactionType(r.type),
                                                      r.amount_cents, r.description, r.category, *date};
}

// An empty start or end leaves that side of the listing open (the earliest or
// latest day there can be, midnight UTC).
inline base::Result<application::finance::ListTransactionsInput> ToListTransactionsInput(
    const dto::ListTransactionsRequest& r, const std::string& tenant_id) {
  application::finance::ListTransactionsInput in;
  in.tenant_id = tenant_id;
  in.type = r.type;
  if (r.start_date.empty()) {
    in.start_date = EarliestListDate();
  } else {
    TOLVIA_TRY_ASSIGN(in.start_date, ParseDateYYYYMMDD("startDate", r.start_date));
  }
  if (r.end_date.empty()) {
    in.end_date = LatestListDate();
  } else {
    TOLVIA_TRY_ASSIGN(in.end_date, ParseDateYYYYMMDD("endDate", r.end_date));
  }
  return in;
}

inline base::Result<application::finance::CalculateReconciliationInput> ToReconciliationInput(
    const dto::ReconciliationRequest& r, const std::string& tenant_id) {
  auto start = ParseDateYYYYMMDD("startDate", r.start_date);
  if (!start) return base::Fail(start.error());
  auto end = ParseDateYYYYMMDD("endDate", r.end_date);
  if (!end) return base::Fail(end.error());
  return application::finance::CalculateReconciliationInput{tenant_id, *start, *end, r.bank_balance_cents,
                                                            r.include_charges};
}

// The date is written in UTC, the zone of every date made here.
inline dto::TransactionResponse ToTransactionResponse(const domain::entity::Transaction& t) {
  return dto::TransactionResponse{t.TransactionID(), t.TransactionType().String(), t.Amount().Cents(),
                                  t.Description(),   t.Category(),                  base::FormatDate(t.DateLogged()),
                                  t.CreatedBy()};
}

inline dto::ListTransactionsResponse ToListTransactionsResponse(
    const std::vector<domain::entity::Transaction>& txs) {
  dto::ListTransactionsResponse out;
  out.transactions.reserve(txs.size());
  for (const auto& t : txs) out.transactions.push_back(ToTransactionResponse(t));
  return out;
}

inline dto::ReconciliationResponse ToReconciliationResponse(const application::finance::ReconciliationSummary& s) {
  return dto::ReconciliationResponse{s.total_incomes_cents,  s.cuotas_income_cents,  s.charges_income_cents,
                                     s.other_income_cents,   s.total_expenses_cents, s.system_balance_cents,
                                     s.bank_balance_cents,   s.cash_discrepancy_cents};
}

inline dto::DashboardResponse ToDashboardResponse(const application::payment::DashboardOutput& o) {
  dto::DashboardResponse out;
  out.monthly_collection = o.monthly_collection;
  out.total_outstanding = o.total_outstanding;
  out.health_index = o.health_index;
  for (const auto& d : o.top_delinquent) {
    out.top_delinquent.push_back(dto::DelinquentResponse{d.house_id, d.owner_name, d.monthly_fee, d.total_debt});
  }
  for (const auto& m : o.historical_trend) out.historical_trend.push_back(dto::MonthTrendResponse{m.month, m.total});
  return out;
}

}  // namespace tolvia::adapters::mapper
