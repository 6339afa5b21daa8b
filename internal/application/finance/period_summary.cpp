/*
 * Adds up a community's payments, charges and transactions over whole months, then sets those sums
 * against a bank balance. The two month keys become a half-open time span, which bounds the
 * transactions, while payments and charges are asked for by month key. Two of the three reads run
 * on threads of their own, and the rows are folded into totals only after both have joined. The
 * reconciliation gets its data solely through the summary contract: it reduces its two dates to
 * month keys, runs the summary and does the remaining arithmetic on the returned sums. Failures
 * come back as values, with a prefix added at each layer.
 */
#include "internal/application/finance/period_summary.hpp"

#include <thread>
#include <utility>
#include <vector>

#include "internal/base/text.hpp"
#include "internal/base/thread_group.hpp"
#include "internal/base/time_day.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/transaction.hpp"
#include "internal/domain/repository/charge_repository.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/transaction_repository.hpp"

namespace tolvia::application::finance {

namespace vo = domain::vo;

CalculatePeriodSummaryUseCase::~CalculatePeriodSummaryUseCase() = default;
CalculateReconciliationUseCase::~CalculateReconciliationUseCase() = default;

namespace {

// Both public month parsers go through here, so a bad start month and a bad end month give the
// same text, quoting the input.
base::Result<base::YearMonth> ReadMonth(std::string_view month) {
  auto ym = base::ParseMonthKey(month);
  if (!ym) {
    return base::Fail("parse month " + base::Quote(month) +
                      ": expected YYYY-MM with a month from 01 to 12");
  }
  return *ym;
}

base::Time FirstInstant(base::YearMonth ym) { return base::FromCivil(ym.year, ym.month, 1); }

std::string Shifted(base::YearMonth ym, int months) {
  const base::YearMonth to = base::AddMonths(ym, months);
  return base::MonthKey(to.year, to.month);
}

// The result is a bare std::unexpected, which converts to a Result of any value type, so one
// helper can fill the three differently typed slots in Execute.
std::unexpected<base::Error> Missing(std::string_view what) {
  return base::Fail(std::string(what) + " repository not configured");
}

// Runs `read` on a thread of its own into `slot`; a fault inside it is the
// read's failure.
template <class T, class Read>
std::jthread ReadInto(base::Result<T>& slot, Read read) {
  // The thread holds a reference to the slot, so the slot must outlive the thread and must not be
  // touched by others until the join. An exception leaving a thread function would end the process
  // through std::terminate, hence the catch around the read.
  return std::jthread([&slot, read = std::move(read)] {
    auto fault = base::CatchAll([&] { slot = read(); }, "unknown fault");
    if (fault) slot = base::Fail("read failed: " + *fault);
  });
}

void AddTo(std::map<std::string, vo::Money>& sums, std::string_view category, vo::Money amount) {
  // try_emplace creates a default Money only for a category not seen yet and otherwise finds the
  // running sum. Add returns the new sum, so it has to be assigned back: 500 and then 300 under
  // one category leave 800.
  auto [it, inserted] = sums.try_emplace(std::string(category));
  it->second = it->second.Add(amount);
}

}  // namespace

base::Result<base::Time> ParseMonthStart(std::string_view month) {
  auto ym = ReadMonth(month);
  if (!ym) return base::Fail(ym.error());
  return FirstInstant(*ym);
}

base::Result<base::Time> ParseMonthEndExclusive(std::string_view month) {
  auto ym = ReadMonth(month);
  if (!ym) return base::Fail(ym.error());
  // The end is the first instant after the month, so "2024-12" gives 2025-01-01 00:00 UTC and all
  // of December lies before it.
  return FirstInstant(base::AddMonths(*ym, 1));
}

CalculatePeriodSummary::CalculatePeriodSummary(std::shared_ptr<domain::repository::TransactionRepository> tx_repo,
                                               std::shared_ptr<domain::repository::PaymentRepository> payment_repo,
                                               std::shared_ptr<domain::repository::ChargeRepository> charge_repo,
                                               base::Zone zone)
    : tx_repo_(std::move(tx_repo)),
      payment_repo_(std::move(payment_repo)),
      charge_repo_(std::move(charge_repo)),
      zone_(zone) {}

base::Result<PeriodSummary> CalculatePeriodSummary::Execute(const base::Context& ctx, const PeriodSummaryInput& in) {
  // The half-open span of the months, and the months of charges to read: the
  // store files a charge under the UTC month of its instant.
  auto start = ParseMonthStart(in.start_month);
  // A parse failure is held here and not returned at once, because a failed payment read takes
  // precedence over it.
  auto end = ParseMonthEndExclusive(in.end_month);
  const bool months_valid = start && end;
  std::string first = in.start_month, last = in.end_month;
  // In a zone six hours behind UTC, a charge made at 20:00 on 31 March is filed under April. For
  // 2024-03 alone the read therefore spans 2024-02 to 2024-04, and the loop over the charges drops
  // what does not belong.
  if (zone_ != nullptr && months_valid) {
    // Dereferenced without a check because months_valid means the same text has already been
    // parsed.
    first = Shifted(*base::ParseMonthKey(in.start_month), -1);
    last = Shifted(*base::ParseMonthKey(in.end_month), 1);
  }

  // The payments, the transactions and the charges are read at the same time
  // (the payments are a read of the whole community), the last two only for
  // valid months; of several failures the first one below is told.
  base::Result<std::vector<domain::entity::Payment>> payments = Missing("payment");
  // Each slot starts as the "not configured" failure. A null repository then needs no branch of
  // its own: its read is never started and the slot still holds that failure when it is checked.
  base::Result<std::vector<domain::entity::Transaction>> txs = Missing("transaction");
  base::Result<std::vector<domain::entity::Charge>> charges = Missing("charge");
  {
    // Declared after the slots and inside its own block, so that leaving the block, even by an
    // exception, joins the threads while the slots and the captured locals still exist.
    std::vector<std::jthread> reads;
    if (months_valid && tx_repo_) {
      reads.push_back(ReadInto(txs, [&] { return tx_repo_->FindByPeriod(ctx, in.tenant_id, *start, *end); }));
    }
    if (months_valid && charge_repo_) {
      reads.push_back(ReadInto(
          charges, [&] { return charge_repo_->FindConfirmedChargesByMonthRange(ctx, in.tenant_id, first, last); }));
    }
    if (payment_repo_) {
      // Runs on the calling thread with the months exactly as entered, neither widened for the
      // zone nor required to be valid.
      payments = payment_repo_->FindConfirmedPaymentsByMonthRange(ctx, in.tenant_id, in.start_month, in.end_month);
    }
  }  // the reads join here
  // These checks must stay below the block, since the other threads may be writing their slots
  // until the join.
  if (!payments) return base::Fail(base::Wrap(payments.error(), "period summary: payments"));
  if (!start) return base::Fail(base::Wrap(start.error(), "period summary: invalid start month"));
  if (!end) return base::Fail(base::Wrap(end.error(), "period summary: invalid end month"));
  if (!txs) return base::Fail(base::Wrap(txs.error(), "period summary: transactions"));
  if (!charges) return base::Fail(base::Wrap(charges.error(), "period summary: charges"));

  PeriodSummary out;
  // Fee payments, confirmed or settled (settled months carry 0).
  for (const auto& p : *payments) out.cuotas_total = out.cuotas_total.Add(p.Amount());
  // Transactions dated in the span; the store's upper bound is inclusive, so
  // one dated on the first instant of the next month is dropped here.
  for (const auto& tx : *txs) {
    if (tx.DateLogged() >= *end || tx.DateLogged() < *start) continue;
    if (tx.TransactionType() == vo::kTransactionTypeIncome) {
      // A transaction without a category shares its sum with those whose category is literally the
      // fallback label.
      AddTo(out.income_by_category, tx.Category().empty() ? kOtherIncomeCategory : tx.Category(), tx.Amount());
    } else if (tx.TransactionType() == vo::kTransactionTypeExpense) {
      AddTo(out.expense_by_category, tx.Category().empty() ? kOtherExpenseCategory : tx.Category(), tx.Amount());
    }
  }
  // Confirmed charges of the months, each by the month of its calendar day.
  for (const auto& c : *charges) {
    // Month keys have a fixed width with a zero-padded month, so comparing them as text follows
    // the calendar: "2024-09" sorts before "2024-10".
    const std::string month = base::CalendarMonthKey(c.DateLogged(), zone_);
    if (month < in.start_month || month > in.end_month) continue;
    out.cargos_total = out.cargos_total.Add(c.Amount());
  }
  return out;
}

std::shared_ptr<CalculatePeriodSummary> NewCalculatePeriodSummary(
    std::shared_ptr<domain::repository::TransactionRepository> tx_repo,
    std::shared_ptr<domain::repository::PaymentRepository> payment_repo,
    std::shared_ptr<domain::repository::ChargeRepository> charge_repo, base::Zone zone) {
  return std::make_shared<CalculatePeriodSummary>(std::move(tx_repo), std::move(payment_repo),
                                                  std::move(charge_repo), zone);
}

base::Result<ReconciliationSummary> CalculateReconciliation::Execute(const base::Context& ctx,
                                                                     const CalculateReconciliationInput& in) {
  // Only the months survive: 15 March to 2 April becomes 1 March to the end of April.
  PeriodSummaryInput period{in.tenant_id, base::MonthKeyOf(in.start_date), base::MonthKeyOf(in.end_date)};
  if (!period_summary_) return base::Fail("calculate reconciliation: period summary not configured");
  auto summary = period_summary_->Execute(ctx, period);
  if (!summary) return base::Fail(base::Wrap(summary.error(), "calculate reconciliation"));

  vo::Money other;
  for (const auto& [category, amount] : summary->income_by_category) other = other.Add(amount);
  vo::Money expenses;
  for (const auto& [category, amount] : summary->expense_by_category) expenses = expenses.Add(amount);
  const vo::Money cuotas = summary->cuotas_total;
  // Leaving charges out zeroes both their own line and their share of the total. The summary has
  // read them regardless, so a failed charge read fails the reconciliation even when they are not
  // included.
  const vo::Money charges = in.include_charges ? summary->cargos_total : vo::Money{};

  ReconciliationSummary out;
  out.cuotas_income_cents = cuotas.Cents();
  out.charges_income_cents = charges.Cents();
  out.other_income_cents = other.Cents();
  out.total_incomes_cents = cuotas.Add(other).Add(charges).Cents();
  out.total_expenses_cents = expenses.Cents();
  // Builds on the income total set just above. With fees of 100000, other income of 20000, charges
  // of 5000 and expenses of 90000, incomes are 125000 and the system balance is 35000.
  out.system_balance_cents = vo::MoneyFromCents(out.total_incomes_cents).Sub(expenses).Cents();
  out.bank_balance_cents = in.bank_balance_cents;
  // Positive when the bank holds more than the books say: a bank balance of 34000 against a system
  // balance of 35000 gives -1000.
  out.cash_discrepancy_cents =
      vo::MoneyFromCents(in.bank_balance_cents).Sub(vo::MoneyFromCents(out.system_balance_cents)).Cents();
  return out;
}

std::shared_ptr<CalculateReconciliation> NewCalculateReconciliation(
    std::shared_ptr<CalculatePeriodSummaryUseCase> period_summary) {
  return std::make_shared<CalculateReconciliation>(std::move(period_summary));
}

}  // namespace tolvia::application::finance
