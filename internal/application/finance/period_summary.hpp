#pragma once
// The money of a community over a range of whole months: fee payments
// ("cuotas"), confirmed charges ("cargos") and income and expense transactions
// by category; and the cash reconciliation of that summary against the bank
// balance the user reads from the statement.
//
// Month ranges are half-open in time: a month covers from its first instant
// (00:00 UTC of the 1st) up to, not including, the first instant of the next
// month, so a transaction dated the 1st belongs to that month only. Entered
// days are stored as midnight UTC, so each lands in its own month. A charge
// belongs to the month of its calendar day (base::CalendarMonthKey): an entered
// day as itself, a charge stamped with the moment it was made in the
// community's zone.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/vo/money.hpp"

namespace tolvia::domain::repository {
class ChargeRepository;
class PaymentRepository;
class TransactionRepository;
}  // namespace tolvia::domain::repository

namespace tolvia::application::finance {

// The category of an income or expense transaction that has none.
inline constexpr std::string_view kOtherIncomeCategory = "Otros Ingresos";
inline constexpr std::string_view kOtherExpenseCategory = "Otros Gastos";

struct PeriodSummaryInput {
  std::string tenant_id;
  std::string start_month;  // "YYYY-MM", included
  std::string end_month;    // "YYYY-MM", included
};

struct PeriodSummary {
  domain::vo::Money cuotas_total;  // payments "confirmed" or "settled" of the months
  domain::vo::Money cargos_total;  // confirmed charges dated in the months
  std::map<std::string, domain::vo::Money> income_by_category;   // always present, maybe empty
  std::map<std::string, domain::vo::Money> expense_by_category;  // always present, maybe empty
};

// The one-operation contract of the period summary, shared by the bank
// reconciliation and the income statement.
class CalculatePeriodSummaryUseCase {
 public:
  virtual ~CalculatePeriodSummaryUseCase();
  virtual base::Result<PeriodSummary> Execute(const base::Context& ctx, const PeriodSummaryInput& in) = 0;
};

// Reads payments, transactions and charges at the same time (the last two only
// for valid months); of several failures the first in this order is told:
// "period summary: payments: %w", "period summary: invalid start month: %w",
// "period summary: invalid end month: %w", "period summary: transactions: %w",
// "period summary: charges: %w".
//
// The store files a charge under the UTC month of its instant; with a zone, the
// charges of one month more on each side are read and each is kept by its
// calendar month in that zone, so a charge stamped late on the last day of a
// month (already the next month in UTC) stays in its month.
class CalculatePeriodSummary final : public CalculatePeriodSummaryUseCase {
 public:
  CalculatePeriodSummary(std::shared_ptr<domain::repository::TransactionRepository> tx_repo,
                         std::shared_ptr<domain::repository::PaymentRepository> payment_repo,
                         std::shared_ptr<domain::repository::ChargeRepository> charge_repo, base::Zone zone = nullptr);
  base::Result<PeriodSummary> Execute(const base::Context& ctx, const PeriodSummaryInput& in) override;

 private:
  std::shared_ptr<domain::repository::TransactionRepository> tx_repo_;
  std::shared_ptr<domain::repository::PaymentRepository> payment_repo_;
  std::shared_ptr<domain::repository::ChargeRepository> charge_repo_;
  base::Zone zone_;
};

std::shared_ptr<CalculatePeriodSummary> NewCalculatePeriodSummary(
    std::shared_ptr<domain::repository::TransactionRepository> tx_repo,
    std::shared_ptr<domain::repository::PaymentRepository> payment_repo,
    std::shared_ptr<domain::repository::ChargeRepository> charge_repo, base::Zone zone = nullptr);

struct CalculateReconciliationInput {
  std::string tenant_id;
  base::Time start_date{};  // only its month (in UTC) matters
  base::Time end_date{};    // only its month (in UTC) matters
  std::int64_t bank_balance_cents = 0;
  bool include_charges = false;
};

// All in cents.
struct ReconciliationSummary {
  std::int64_t total_incomes_cents = 0;   // cuotas + other + charges
  std::int64_t cuotas_income_cents = 0;
  std::int64_t charges_income_cents = 0;  // 0 unless charges are included
  std::int64_t other_income_cents = 0;    // every income category
  std::int64_t total_expenses_cents = 0;  // every expense category
  std::int64_t system_balance_cents = 0;  // incomes - expenses
  std::int64_t bank_balance_cents = 0;    // as given
  std::int64_t cash_discrepancy_cents = 0;  // bank - system
};

class CalculateReconciliationUseCase {
 public:
  virtual ~CalculateReconciliationUseCase();
  virtual base::Result<ReconciliationSummary> Execute(const base::Context& ctx,
                                                      const CalculateReconciliationInput& in) = 0;
};

// The reconciliation of the whole months of the two dates; a summary failure
// answers "calculate reconciliation: %w".
class CalculateReconciliation final : public CalculateReconciliationUseCase {
 public:
  explicit CalculateReconciliation(std::shared_ptr<CalculatePeriodSummaryUseCase> period_summary)
      : period_summary_(std::move(period_summary)) {}
  base::Result<ReconciliationSummary> Execute(const base::Context& ctx,
                                              const CalculateReconciliationInput& in) override;

 private:
  std::shared_ptr<CalculatePeriodSummaryUseCase> period_summary_;
};

std::shared_ptr<CalculateReconciliation> NewCalculateReconciliation(
    std::shared_ptr<CalculatePeriodSummaryUseCase> period_summary);

// 00:00 UTC of the 1st of a strict "YYYY-MM" month, else "parse month %q: ...".
base::Result<base::Time> ParseMonthStart(std::string_view month);
// The first instant (UTC) of the month after it; the same failure.
base::Result<base::Time> ParseMonthEndExclusive(std::string_view month);

}  // namespace tolvia::application::finance
