/*
 * Checks the bookkeeping use cases: recording, changing, deleting and listing transactions, then
 * the totals of a range of months and their comparison with a bank balance. Everything runs over
 * in-memory repositories that can be told to fail. The second fixture extends the first with
 * payments and charges, because a period summary draws on all three stores and the reconciliation
 * is built on top of that summary. Amounts are whole cents, and expected error texts are compared
 * in full, so they also fix the order of the checks and the prefix each layer adds.
 */
#include <gtest/gtest.h>

#include <limits>

#include "internal/testsupport/fake/charge_repo.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/error_text.hpp"
#include "internal/testsupport/fake/transaction_repo.hpp"
#include "internal/application/finance/period_summary.hpp"
#include "internal/application/finance/transactions.hpp"

namespace tolvia::application::finance {
namespace {

namespace entity = domain::entity;
namespace vo = domain::vo;

// A civil date and hour read as UTC; without an hour it is midnight, the first instant of that
// day.
base::Time Day(int y, int m, int d, int hour = 0) { return base::FromCivil(y, m, d, hour); }

using testsupport::ErrorText;

class TransactionsTest : public ::testing::Test {
 protected:
  // Puts a transaction straight into the repository, past the checks of the record use case, with
  // an id the test can look up later.
  entity::Transaction Stored(const std::string& tenant, const std::string& type, std::int64_t cents,
                             const std::string& category, base::Time date, const std::string& id) {
    auto tx = entity::ReconstructTransaction(id, tenant, vo::TransactionType(type), vo::MoneyFromCents(cents),
                                             "desc " + id, category, date, "creator@example.com");
    txs_->Put(tx);
    return tx;
  }
  base::Context ctx_ = base::Background();
  std::shared_ptr<testsupport::fake::TransactionRepo> txs_ = std::make_shared<testsupport::fake::TransactionRepo>();
};

TEST_F(TransactionsTest, RecordChecksInOrderAndKeepsWhatItWasGiven) {
  auto record = NewRecordTransaction(txs_);
  struct Case {
    RecordTransactionInput in;
    std::string want;
  };
  const base::Time day = Day(2025, 3, 4);
  // The first row breaks several rules at once and the fourth two, so the message tells which
  // check comes first: tenant, then type, then amount, then description. Lower-case "income" is
  // refused because the type must match exactly.
  for (const auto& c : std::vector<Case>{
           {{"", vo::TransactionType("income"), 0, "", "", day, ""}, "tenant id cannot be empty"},
           {{"t-1", vo::TransactionType("income"), 100, "x", "", day, ""}, "invalid transaction type"},
           {{"t-1", vo::kTransactionTypeIncome, 0, "x", "", day, ""}, "amount must be greater than zero"},
           {{"t-1", vo::kTransactionTypeExpense, -5, "", "", day, ""}, "amount must be greater than zero"},
           {{"t-1", vo::kTransactionTypeExpense, 5, "", "", day, ""}, "description cannot be empty"},
       }) {
    EXPECT_EQ(ErrorText(record->Execute(ctx_, c.in)), c.want);
  }
  EXPECT_EQ(txs_->writes, 0) << "a refused transaction writes nothing";

  // The input carries no id: the use case makes one of 32 characters. The stored copy is read back
  // by that id to show that the returned transaction was really saved.
  auto tx = record->Execute(ctx_, {"t-1", vo::kTransactionTypeIncome, 1250, "   ", "", day, "ana@example.com"});
  ASSERT_TRUE(tx) << ErrorText(tx);
  EXPECT_EQ(tx->TransactionID().size(), 32u);
  EXPECT_EQ(tx->Description(), "   ") << "a description of blanks is accepted";
  auto stored = txs_->Get("t-1", tx->TransactionID());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Category(), "");
  EXPECT_EQ(stored->CreatedBy(), "ana@example.com");
  EXPECT_EQ(stored->DateLogged(), day);

  // A failed write is told in two lines, the use case's own message and then the cause from the
  // repository.
  txs_->fail_writes = true;
  EXPECT_EQ(ErrorText(record->Execute(ctx_, {"t-1", vo::kTransactionTypeIncome, 1, "x", "", day, ""})),
            "failed to save transaction\ntransaction create failed: store down");
}

TEST_F(TransactionsTest, UpdateReplacesFiveFieldsAndKeepsIdentity) {
  Stored("t-1", "INCOME", 500, "Alquiler", Day(2025, 1, 1), "tx1");
  auto update = NewUpdateTransaction(txs_);
  // The input has no field for the creator, so the stored one must be carried over from the
  // existing transaction. Type, amount, description, category and date are replaced as given, also
  // when empty, as the category is here.
  auto out = update->Execute(ctx_, {"t-1", "tx1", vo::kTransactionTypeExpense, 900, "Pintura", "", Day(2025, 2, 2)});
  ASSERT_TRUE(out) << ErrorText(out);
  auto stored = txs_->Get("t-1", "tx1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->TransactionID(), "tx1");
  EXPECT_EQ(stored->TenantID(), "t-1");
  EXPECT_EQ(stored->CreatedBy(), "creator@example.com");
  EXPECT_EQ(stored->TransactionType(), vo::kTransactionTypeExpense);
  EXPECT_EQ(stored->Amount().Cents(), 900);
  EXPECT_EQ(stored->Description(), "Pintura");
  EXPECT_EQ(stored->Category(), "") << "an empty category empties it";
  EXPECT_EQ(stored->DateLogged(), Day(2025, 2, 2));

  // The successful update has already written, so the refusals below are measured against this
  // count and not against zero.
  const int writes = txs_->writes;
  EXPECT_EQ(ErrorText(update->Execute(ctx_, {"t-1", "tx1", vo::TransactionType("EXPENSES"), 900, "x", "", {}})),
            "invalid transaction type");
  EXPECT_EQ(ErrorText(update->Execute(ctx_, {"t-1", "tx1", vo::kTransactionTypeIncome, 0, "x", "", {}})),
            "amount must be greater than zero");
  // The lookup needs both community and id: with "t-2" the existing "tx1" gives the same answer as
  // an id that does not exist.
  EXPECT_EQ(ErrorText(update->Execute(ctx_, {"t-2", "tx1", vo::kTransactionTypeIncome, 1, "x", "", {}})),
            "transaction not found") << "another community's transaction reads as missing";
  EXPECT_EQ(ErrorText(update->Execute(ctx_, {"t-1", "nope", vo::kTransactionTypeIncome, 1, "x", "", {}})),
            "transaction not found");
  EXPECT_EQ(txs_->writes, writes);
  EXPECT_EQ(txs_->Get("t-1", "tx1")->Amount().Cents(), 900) << "a failed check leaves it unchanged";

  // A store that cannot be read is told apart from a missing transaction, so an outage is not
  // mistaken for a wrong id.
  txs_->fail_reads = true;
  EXPECT_EQ(ErrorText(update->Execute(ctx_, {"t-1", "tx1", vo::kTransactionTypeIncome, 1, "x", "", {}})),
            "update transaction: find failed: transaction get failed: store down");
}

TEST_F(TransactionsTest, DeleteOnlyInTheActiveCommunity) {
  Stored("t-1", "INCOME", 500, "", Day(2025, 1, 1), "tx1");
  auto del = NewDeleteTransaction(txs_);
  // The refused delete must leave the transaction in place, which the next line checks. Once it is
  // really gone, deleting it again is an error and not a silent success.
  EXPECT_EQ(ErrorText(del->Execute(ctx_, {"t-2", "tx1"})), "transaction not found");
  EXPECT_TRUE(txs_->Get("t-1", "tx1"));
  ASSERT_TRUE(del->Execute(ctx_, {"t-1", "tx1"}));
  EXPECT_FALSE(txs_->Get("t-1", "tx1"));
  EXPECT_EQ(ErrorText(del->Execute(ctx_, {"t-1", "tx1"})), "transaction not found");
}

TEST_F(TransactionsTest, ListFiltersByTypeTextExactlyAndIncludesTheEndDate) {
  // "c" falls exactly on the later end date, "b" on the earlier one, and "d" shares the date of
  // "b" but belongs to another community, so it must never be listed.
  Stored("t-1", "INCOME", 100, "", Day(2025, 1, 5), "a");
  Stored("t-1", "EXPENSE", 200, "", Day(2025, 1, 10), "b");
  Stored("t-1", "EXPENSE", 300, "", Day(2025, 1, 31), "c");
  Stored("t-2", "EXPENSE", 400, "", Day(2025, 1, 10), "d");
  auto list = NewListTransactions(txs_);
  auto ids = [&](const std::string& type, base::Time end) {
    std::vector<std::string> out;
    auto got = list->Execute(ctx_, {"t-1", Day(2025, 1, 1), end, type});
    // EXPECT is used because this lambda returns a value, and a fatal ASSERT is only allowed in
    // functions returning void. The check below then guards the dereference.
    EXPECT_TRUE(got) << ErrorText(got);
    if (got) {
      for (const auto& t : *got) out.push_back(t.TransactionID());
    }
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids("", Day(2025, 1, 31)), (V{"a", "b", "c"}));
  EXPECT_EQ(ids("EXPENSE", Day(2025, 1, 31)), (V{"b", "c"}));
  // A type in the wrong case is no error here, unlike when recording: it simply matches nothing
  // and the list is empty.
  EXPECT_EQ(ids("expense", Day(2025, 1, 31)), V{});
  EXPECT_EQ(ids("", Day(2025, 1, 10)), (V{"a", "b"})) << "dated on the end date is included";
  txs_->fail_reads = true;
  EXPECT_EQ(ErrorText(list->Execute(ctx_, {"t-1", {}, {}, ""})),
            "list transactions: transaction find by period failed: store down");
}

// Adds payments and charges to the transactions of the base fixture, so that one summary can be
// fed from all three.
class PeriodSummaryTest : public TransactionsTest {
 protected:
  // The id joins house and month, so each pair used in a test is a payment of its own. The
  // payment's time is the present, and the month text decides where it counts.
  void Pay(const std::string& house, const std::string& month, std::int64_t cents, const entity::PaymentStatus& st) {
    payments_->Put(entity::ReconstructPayment("PAY-" + house + month, "t-1", house, vo::MoneyFromCents(cents), month,
                                              base::Now(), st, "", ""));
  }
  void Charge(const std::string& id, std::int64_t cents, base::Time date,
              const vo::ChargeStatus& st = vo::kChargeStatusConfirmed) {
    // A failure here ends only this helper, not the test that called it; the test is still marked
    // as failed.
    ASSERT_TRUE(charges_->Save(ctx_, entity::ReconstructCharge(id, "t-1", "A1", vo::MoneyFromCents(cents), "Multa",
                                                               date, st, "")));
  }
  // Built anew over the shared fakes at each call, so failure flags set in between apply to the
  // next summary.
  std::shared_ptr<CalculatePeriodSummary> Summary() { return NewCalculatePeriodSummary(txs_, payments_, charges_); }

  std::shared_ptr<testsupport::fake::PaymentRepo> payments_ = std::make_shared<testsupport::fake::PaymentRepo>();
  std::shared_ptr<testsupport::fake::ChargeRepo> charges_ = std::make_shared<testsupport::fake::ChargeRepo>();
};

TEST_F(PeriodSummaryTest, MonthsAreHalfOpenAndCategoriesGroup) {
  // Only confirmed and settled payments within March and April count: 5000 + 0 + 5000 = 10000. The
  // pending 7000, the cancelled 8000 and February's 9999 stay out.
  Pay("A1", "2025-03", 5000, entity::kPaymentStatusConfirmed);
  Pay("A2", "2025-03", 0, entity::kPaymentStatusSettled);
  Pay("A3", "2025-03", 7000, entity::kPaymentStatusPending);
  Pay("A4", "2025-03", 8000, entity::kPaymentStatusCancelled);
  Pay("A1", "2025-04", 5000, entity::kPaymentStatusConfirmed);
  Pay("A1", "2025-02", 9999, entity::kPaymentStatusConfirmed);  // before the range
  // The range runs from 1 March 00:00 up to, but not including, 1 May 00:00. So 23:00 on 30 April
  // is in, while 1 May and 23:00 on 28 February are out.
  Stored("t-1", "INCOME", 100, "", Day(2025, 3, 1), "first-instant");
  Stored("t-1", "INCOME", 200, "Otros Ingresos", Day(2025, 4, 30, 23), "last-day");
  Stored("t-1", "INCOME", 400, "Alquiler", Day(2025, 4, 2), "rent");
  Stored("t-1", "INCOME", 800, "", Day(2025, 5, 1), "next-month-first-day");
  Stored("t-1", "EXPENSE", 300, "", Day(2025, 3, 15), "exp");
  Stored("t-1", "EXPENSE", 50, "Luz", Day(2025, 3, 16), "light");
  Stored("t-1", "EXPENSE", 70, "Luz", Day(2025, 2, 28, 23), "earlier");
  Charge("c1", 1500, Day(2025, 4, 10));
  Charge("c2", 2500, Day(2025, 4, 11), vo::kChargeStatusReverted);
  Charge("c3", 3500, Day(2025, 5, 1));

  auto got = Summary()->Execute(ctx_, {"t-1", "2025-03", "2025-04"});
  ASSERT_TRUE(got) << ErrorText(got);
  EXPECT_EQ(got->cuotas_total.Cents(), 10000) << "confirmed and settled only";
  EXPECT_EQ(got->cargos_total.Cents(), 1500) << "a reverted charge and one of May are not counted";
  std::map<std::string, std::int64_t> income, expense;
  for (const auto& [k, v] : got->income_by_category) income[k] = v.Cents();
  for (const auto& [k, v] : got->expense_by_category) expense[k] = v.Cents();
  // An income without category joins the entries already named "Otros Ingresos": 100 + 200 = 300.
  // Expenses do the same under "Otros Gastos".
  EXPECT_EQ(income, (std::map<std::string, std::int64_t>{{"Otros Ingresos", 300}, {"Alquiler", 400}}))
      << "the 1st of the month after the range belongs to that month only";
  EXPECT_EQ(expense, (std::map<std::string, std::int64_t>{{"Otros Gastos", 300}, {"Luz", 50}}));

  // A range may be a single month. The 800 and the 3500 left out above appear here, so
  // neighbouring ranges neither lose nor repeat an entry.
  auto one = Summary()->Execute(ctx_, {"t-1", "2025-05", "2025-05"});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->income_by_category.at("Otros Ingresos").Cents(), 800);
  EXPECT_EQ(one->cargos_total.Cents(), 3500);

  // A range without entries succeeds with zero totals and empty maps; a category with nothing in
  // it is absent, not zero, so a reader must not assume its key exists.
  auto empty = Summary()->Execute(ctx_, {"t-1", "2030-01", "2030-12"});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->cuotas_total.IsZero());
  EXPECT_TRUE(empty->cargos_total.IsZero());
  EXPECT_TRUE(empty->income_by_category.empty());
  EXPECT_TRUE(empty->expense_by_category.empty());
}

// Entered days (midnight UTC) count in their own month; a charge stamped with its moment counts
// in the month of the community's day, also when UTC has already turned the month.
TEST_F(PeriodSummaryTest, ChargesCountInTheMonthOfTheirCalendarDay) {
  const base::Zone panama = *base::LoadZone("America/Panama");
  // Each amount is a different power of ten, so the total shows digit by digit which charges were
  // counted.
  Charge("entered-2025-12-31", 1, *base::ParseDate("2025-12-31"));
  Charge("entered-2026-01-01", 10, *base::ParseDate("2026-01-01"));
  Charge("entered-2026-12-31", 100, *base::ParseDate("2026-12-31"));
  Charge("entered-2027-01-01", 1000, *base::ParseDate("2027-01-01"));
  // 03:00 UTC on 1 January is 22:00 on 31 December in Panama, five hours behind. An entered day
  // must not be shifted that way: midnight UTC of 1 January would become 19:00 of the day before
  // and land in the wrong year.
  Charge("moment-31-dec-2025-local", 10000, base::FromCivil(2026, 1, 1, 3, 0, 0));
  Charge("moment-31-dec-2026-local", 100000, base::FromCivil(2027, 1, 1, 3, 0, 0));
  struct Case {
    const char *from, *to;
    base::Zone zone;
    std::int64_t cents;
  };
  // For 2026 in Panama the sum is 10 + 100 + 100000. Without a zone the two moments each move to
  // the following year, so 10000 comes in and 100000 goes out.
  const Case cases[] = {
      {"2026-01", "2026-12", panama, 10 + 100 + 100000},
      {"2027-01", "2027-12", panama, 1000},
      {"2025-12", "2025-12", panama, 1 + 10000},
      {"2026-01", "2026-12", nullptr, 10 + 100 + 10000},  // no zone: moments by their UTC month
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + ".." + c.to + (c.zone ? " Panama" : " UTC"));
    auto got = NewCalculatePeriodSummary(txs_, payments_, charges_, c.zone)->Execute(ctx_, {"t-1", c.from, c.to});
    ASSERT_TRUE(got) << ErrorText(got);
    EXPECT_EQ(got->cargos_total.Cents(), c.cents);
  }
}

TEST_F(PeriodSummaryTest, FailuresNameTheirStepInOrder) {
  // The message says which end of the range is wrong and quotes the text as given; a month of 13
  // and a slash for the dash are both refused.
  EXPECT_EQ(ErrorText(Summary()->Execute(ctx_, {"t-1", "2025-13", "2025-04"})),
            "period summary: invalid start month: parse month \"2025-13\": expected YYYY-MM with a month from 01 to 12");
  EXPECT_EQ(ErrorText(Summary()->Execute(ctx_, {"t-1", "2025-01", "2025/04"})),
            "period summary: invalid end month: parse month \"2025/04\": expected YYYY-MM with a month from 01 to 12");
  payments_->fail_reads = true;
  EXPECT_EQ(ErrorText(Summary()->Execute(ctx_, {"t-1", "bad", "bad"})),
            "period summary: payments: payment list failed: store down")
      << "payments are read before the months are checked";
  payments_->fail_reads = false;
  // The flags build up from here: transactions alone, then charges too, then payments too, and at
  // last charges alone. The error told follows the fixed order payments, transactions, charges.
  txs_->fail_reads = true;
  EXPECT_EQ(ErrorText(Summary()->Execute(ctx_, {"t-1", "2025-01", "2025-01"})),
            "period summary: transactions: transaction find by period failed: store down");
  charges_->fail_reads = true;
  EXPECT_EQ(ErrorText(Summary()->Execute(ctx_, {"t-1", "2025-01", "2025-01"})),
            "period summary: transactions: transaction find by period failed: store down")
      << "the three lists are read together; of several failures the earlier step's is told";
  payments_->fail_reads = true;
  EXPECT_EQ(ErrorText(Summary()->Execute(ctx_, {"t-1", "2025-01", "2025-01"})),
            "period summary: payments: payment list failed: store down");
  payments_->fail_reads = false;
  txs_->fail_reads = false;
  EXPECT_EQ(ErrorText(Summary()->Execute(ctx_, {"t-1", "2025-01", "2025-01"})),
            "period summary: charges: find confirmed charges by month range failed: store down");
}

TEST_F(PeriodSummaryTest, ReconciliationCoversWholeMonthsOfTheTwoDates) {
  Pay("A1", "2025-03", 5000, entity::kPaymentStatusConfirmed);
  Pay("A2", "2025-04", 5000, entity::kPaymentStatusConfirmed);
  Stored("t-1", "INCOME", 1000, "Alquiler", Day(2025, 3, 1), "i1");
  Stored("t-1", "INCOME", 500, "", Day(2025, 4, 30), "i2");
  Stored("t-1", "EXPENSE", 2000, "Luz", Day(2025, 4, 20), "e1");
  Charge("c1", 700, Day(2025, 3, 2));
  auto reconcile = NewCalculateReconciliation(Summary());

  // 15 March to 10 April covers the whole of March and April.
  auto without = reconcile->Execute(ctx_, {"t-1", Day(2025, 3, 15), Day(2025, 4, 10), 9500, false});
  ASSERT_TRUE(without) << ErrorText(without);
  EXPECT_EQ(without->cuotas_income_cents, 10000);
  EXPECT_EQ(without->other_income_cents, 1500);
  EXPECT_EQ(without->charges_income_cents, 0);
  EXPECT_EQ(without->total_incomes_cents, 11500);
  EXPECT_EQ(without->total_expenses_cents, 2000);
  EXPECT_EQ(without->system_balance_cents, 9500);
  EXPECT_EQ(without->bank_balance_cents, 9500);
  EXPECT_EQ(without->cash_discrepancy_cents, 0);

  // With charges the income is 12200 and the balance 10200. The discrepancy is bank minus system,
  // 12000 - 10200 = 1800, so it is positive when the bank holds more.
  auto with = reconcile->Execute(ctx_, {"t-1", Day(2025, 3, 15), Day(2025, 4, 10), 12000, true});
  ASSERT_TRUE(with);
  EXPECT_EQ(with->charges_income_cents, 700);
  EXPECT_EQ(with->total_incomes_cents, 12200);
  EXPECT_EQ(with->system_balance_cents, 10200);
  EXPECT_EQ(with->cash_discrepancy_cents, 1800);

  // A negative bank balance is accepted, and with no entries the whole of it becomes the
  // discrepancy.
  auto nothing = reconcile->Execute(ctx_, {"t-1", Day(2031, 1, 1), Day(2031, 1, 31), -300, true});
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->system_balance_cents, 0);
  EXPECT_EQ(nothing->cash_discrepancy_cents, -300);

  txs_->fail_reads = true;
  // Each layer puts its own prefix before the cause, so the text reads from the reconciliation
  // down to the failing store.
  EXPECT_EQ(ErrorText(reconcile->Execute(ctx_, {"t-1", Day(2025, 3, 1), Day(2025, 3, 1), 0, false})),
            "calculate reconciliation: period summary: transactions: transaction find by period failed: store down");
}

TEST_F(PeriodSummaryTest, StoredAmountsAtTheEndOfTheRangeNeverWrapTheBalances) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Two payments of the largest value would wrap to a negative number if simply added; the total
  // is expected to stop at kMax. The two "Luz" expenses test the same within one category.
  Pay("A1", "2025-03", kMax, entity::kPaymentStatusConfirmed);
  Pay("A2", "2025-03", kMax, entity::kPaymentStatusConfirmed);
  Stored("t-1", "INCOME", kMax, "", Day(2025, 3, 2), "i1");
  Stored("t-1", "EXPENSE", kMax, "Luz", Day(2025, 3, 3), "e1");
  Stored("t-1", "EXPENSE", kMax, "Luz", Day(2025, 3, 4), "e2");
  Charge("c1", kMax, Day(2025, 3, 5));
  auto got = Summary()->Execute(ctx_, {"t-1", "2025-03", "2025-03"});
  ASSERT_TRUE(got) << ErrorText(got);
  EXPECT_EQ(got->cuotas_total.Cents(), kMax);
  EXPECT_EQ(got->expense_by_category.at("Luz").Cents(), kMax);

  // Capped incomes minus capped expenses give kMax - kMax = 0. The bank balance is the smallest
  // value there is, so subtracting anything above zero from it would overflow; minus 0 it comes
  // back unchanged.
  auto r = NewCalculateReconciliation(Summary())->Execute(
      ctx_, {"t-1", Day(2025, 3, 1), Day(2025, 3, 31), std::numeric_limits<std::int64_t>::min(), true});
  ASSERT_TRUE(r) << ErrorText(r);
  EXPECT_EQ(r->total_incomes_cents, kMax);
  EXPECT_EQ(r->total_expenses_cents, kMax);
  EXPECT_EQ(r->system_balance_cents, 0);
  EXPECT_EQ(r->cash_discrepancy_cents, std::numeric_limits<std::int64_t>::min());
}

}  // namespace
}  // namespace tolvia::application::finance
