/*
 * Registers a range of months for a list of houses as one batch and reports what became of each
 * month. Execute checks the range, lays out a plan with one key per house and month, and hands it
 * to BatchRun with a builder and a RangeReport. The report notes a fate per plan position during
 * the run, and Finish turns the fates into counts and items, so it has to come after Run. Both
 * rely on one layout: position i is house i / months and month i % months. The written payments
 * are then grouped into one receipt per house, which leaves the result as it is.
 */
#include "internal/application/payment/extraordinary_payments.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "internal/application/payment/batch_run.hpp"
#include "internal/application/payment/bulk_register_payments.hpp"
#include "internal/application/payment/receipts.hpp"
#include "internal/application/ports/email_sender.hpp"
#include "internal/base/log.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/vo/money.hpp"

namespace tolvia::application::payment {

namespace entity = domain::entity;

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const base::Error& ErrMonthRangeOrder() {
  static const base::Error err = base::Error::New(base::Invalid("fromMonth"), "fromMonth must be before or equal to toMonth");
  return err;
}

const base::Error& ErrMonthRangeTooLong() {
  static const base::Error err = base::Error::New(base::Invalid("toMonth"), "month range cannot exceed 24 months");
  return err;
}

RegisterExtraordinaryPaymentsUseCase::~RegisterExtraordinaryPaymentsUseCase() = default;

// Comparing the texts orders the months because "YYYY-MM" has a fixed width with the year first.
// The loop steps by calendar month and carries over the year: "2024-11" to "2025-02" gives four
// months.
std::vector<std::string> ExpandMonthRange(std::string_view first, std::string_view last) {
  std::vector<std::string> out;
  if (first.empty() || last.empty() || first > last) return out;
  auto from = base::ParseMonthKey(first);
  auto to = base::ParseMonthKey(last);
  if (!from || !to) return out;
  for (base::YearMonth ym = *from; ym <= *to; ym = base::AddMonths(ym, 1)) {
    out.push_back(base::MonthKey(ym.year, ym.month));
  }
  return out;
}

namespace {

// Each item's fate, answered as the month-range result: a running index over
// the houses, one entry for a house that fails whole (which moves the index
// on by one without a residence record and by the range's months when its
// months cannot be read), one per month otherwise; the write's failures last.
class RangeReport final : public BatchReport {
 public:
  // One slot per plan key, so the size must match the plan. A slot that hears nothing stays kNone,
  // and Finish passes over it without counting it.
  explicit RangeReport(std::size_t items) : fates_(items) {}

  // `payment` may be null, and the house is then left empty. Failures of the write get a fate of
  // their own so that Finish can list them last.
  void Failed(std::size_t i, BatchStage stage, const base::Error& error, const entity::Payment* payment) override {
    fates_[i] = {stage == BatchStage::kWrite ? Fate::kWriteFailed : Fate::kFailed, stage, error,
                 payment ? payment->HouseID() : std::string()};
  }
  void Skipped(std::size_t i) override { fates_[i].fate = Fate::kSkipped; }
  void Written(std::size_t i, const entity::Payment&) override { fates_[i].fate = Fate::kWritten; }
  void Cancelled(std::size_t) override {}

  // Months are numbered from 1, since the index moves before it is used, while a house that fails
  // whole takes the index as it stands. With three months and houses A1, A2, A1, Z9, the months
  // take 1 to 9, and Z9 without a record also reports 9.
  void Finish(const ExtraordinaryPaymentInput& in, const std::vector<std::string>& months, BatchResult& result) const {
    std::vector<BatchItemResult> write_failures;
    int index = 0;
    for (std::size_t h = 0; h < in.residences.size(); ++h) {
      const std::string& house = in.residences[h].house_id;
      const std::size_t first = h * months.size();
      // A failure of the whole house is read from its first slot alone; its other slots are not
      // looked at, which is what gives one entry instead of one per month.
      const ItemFate& head = fates_[first];
      if (head.fate == Fate::kFailed && head.stage == BatchStage::kResidence) {
        // An empty error means there is no residence record; a set one is passed on as the
        // failure.
        result.items.push_back(head.error ? FailureItem(index, head.error, house) : ResidenceMissingItem(index, house, house));
        ++index;
        continue;
      }
      if (head.fate == Fate::kFailed && head.stage == BatchStage::kRead) {
        result.items.push_back(FailureItem(index, head.error, house));
        index += static_cast<int>(months.size());
        continue;
      }
      for (std::size_t m = 0; m < months.size(); ++m) {
        const ItemFate& f = fates_[first + m];
        ++index;
        if (f.fate == Fate::kSkipped) {
          result.skip_reasons.push_back(SkipReason{index, AlreadyPaidText(months[m], house)});
          ++result.skipped;
        } else if (f.fate == Fate::kFailed) {
          result.items.push_back(FailureItem(index, f.error, house));
        } else if (f.fate == Fate::kWriteFailed) {
          // Held back with the index it has now, so the final list is not sorted by index.
          write_failures.push_back(FailureItem(index, f.error, f.house_id));
        } else if (f.fate == Fate::kWritten) {
          ++result.succeeded;
        }
      }
    }
    for (auto& item : write_failures) result.items.push_back(std::move(item));
    // Counts entries, not months: a house that fails whole adds 1 whatever the range, so
    // succeeded, skipped and failed can add up to less than the total.
    result.failed = static_cast<int>(result.items.size());
  }

 private:
  enum class Fate { kNone, kSkipped, kFailed, kWriteFailed, kWritten };
  struct ItemFate {
    Fate fate = Fate::kNone;
    BatchStage stage = BatchStage::kCheck;
    base::Error error;     // empty for a house without a residence record
    std::string house_id;  // the payment's, for a write failure
  };
  std::vector<ItemFate> fates_;
};

// The consolidated receipt of one house's written months, built on its
// first written payment.
ReceiptPost::Consolidated ConsolidatedReceipt(std::string tenant_name, const entity::Payment& first, const entity::Residence& home,
    const std::vector<std::string>& months, const std::vector<std::string>& payment_ids) {
  ports::ConsolidatedReceiptData data;
  data.tenant_name = std::move(tenant_name);
  data.house_id = first.HouseID();
  data.owner_name = home.OwnerName();
  data.months = months;
  // Months written times the residence's fee, the same fee the builder prices each month at: two
  // months at 5000 give 10000. A change to that pricing has to be made here too.
  data.total_amount =
      domain::vo::MoneyFromCents(domain::vo::MulCents(static_cast<std::int64_t>(months.size()), home.MonthlyFee().Cents()));
  data.paid_at = first.DateLogged();
  data.payment_ids = payment_ids;
  data.is_settled = false;
  return {first.TenantID(), first.HouseID(), {home.ContactEmail(), std::move(data)}};
}

}  // namespace

RegisterExtraordinaryPayments::RegisterExtraordinaryPayments(ReceiptDeps deps) : deps_(std::move(deps)) {}

base::Result<BatchResult> RegisterExtraordinaryPayments::Execute(const base::Context& ctx,
                                                                 const ExtraordinaryPaymentInput& in) {
  BatchResult result;
  if (in.residences.empty()) return result;
  // The month check of a single payment, about the range's end it names.
  for (const auto& [month, field] : {std::pair{&in.from_month, "fromMonth"}, std::pair{&in.to_month, "toMonth"}}) {
    // An empty month passes this check and is dealt with further down.
    if (!month->empty() && !base::ParseMonthKey(*month)) {
      return base::Fail(base::WithKind(ErrInvalidMonthPaid(), base::Invalid(field)));
    }
  }
  // An empty last month after a real first one is refused here, as any text sorts after an empty
  // one. An empty first month goes through, expands to no months and ends with zero counts.
  if (in.from_month > in.to_month) return base::Fail(ErrMonthRangeOrder());
  if (!in.from_month.empty() && !in.to_month.empty()) {
    const auto from = *base::ParseMonthKey(in.from_month);
    const auto to = *base::ParseMonthKey(in.to_month);
    // Both ends count, hence the + 1: "2023-01" to "2024-12" is 12 + 11 + 1 = 24 and passes,
    // "2025-01" as the end makes 25 and is refused.
    const int span = (to.year - from.year) * 12 + (to.month - from.month) + 1;
    if (span > kMaxRangeMonths) return base::Fail(ErrMonthRangeTooLong());
  }
  const std::string batch_id = GenerateBatchID(in.from_month, in.to_month);
  const std::vector<std::string> months = ExpandMonthRange(in.from_month, in.to_month);
  if (months.empty()) return result;
  const std::size_t month_count = months.size();
  result.total = static_cast<int>(in.residences.size() * month_count);
  result.created_by = in.created_by;
  if (!deps_.payments || !deps_.residences) {
    // One failure per house here, although the total above counts every month of every house.
    for (std::size_t h = 0; h < in.residences.size(); ++h) {
      result.items.push_back(FailureItem(static_cast<int>(h), ErrNoPaymentRepository(), in.residences[h].house_id));
    }
    result.failed = static_cast<int>(result.items.size());
    return result;
  }

  // The plan: every month of every house as listed. A house without a
  // residence record, or whose months cannot be read, fails whole; a house
  // listed twice (or as "A-1" and "A1") names the same payments, so the
  // builder refuses the repeat.
  BatchPlan plan;
  // Houses outside, months inside: RangeReport::Finish finds a house's slots by this order, so the
  // two must change together.
  for (const auto& r : in.residences) {
    for (const auto& m : months) plan.keys.push_back({r.house_id, m});
  }
  std::set<std::string> seen;
  // Captures the plan, the set and the batch identifier by reference, so they must outlive the
  // run. The residence is dereferenced without a check, which relies on the plan's options
  // requiring one.
  plan.build = [&](std::size_t i, const BatchFound& found) -> base::Result<entity::Payment> {
    const BatchKey& key = plan.keys[i];
    TOLVIA_TRY_ASSIGN(auto payment, CreateAndConfirmPayment(in.tenant_id, key.house_id, found.residence->MonthlyFee().Cents(),
                                                            key.month, batch_id, base::Time{}, in.created_by));
    // The key uses the built payment's house, not the listed text, so two spellings of one house
    // collide. It is added only once a payment was built, so a refused build does not block a
    // later one.
    if (!seen.insert(payment.HouseID() + "/" + key.month).second) {
      return base::Fail(RepeatedItemText(key.house_id, key.month));
    }
    return payment;
  };
  plan.options = {.read = BatchRead::kFirst, .read_failure = BatchReadFailure::kWholeHouse,
                  .residences = BatchResidences::kRequiredFirst};

  RangeReport report(plan.keys.size());
  std::vector<BatchWritten> written =
      BatchRun(deps_.payments, deps_.residences).Run(ctx, in.tenant_id, plan, report);
  report.Finish(in, months, result);

  // One consolidated receipt per house, built on its first written payment;
  // the community's name read once, the receipts handed over together.
  if (written.empty() || !deps_.sender) return result;
  auto [receipt_ctx, done] = ReceiptContext(ctx);
  std::vector<std::string> order;
  // Holds pointers into `written`, which must not change until the receipts are built. The map
  // sorts by house, so `order` keeps the houses in the order of their first written payment.
  std::map<std::string, std::vector<const BatchWritten*>> by_house;
  for (const auto& w : written) {
    auto& list = by_house[w.payment.HouseID()];
    if (list.empty()) order.push_back(w.payment.HouseID());
    list.push_back(&w);
  }
  const std::string tenant_name = FetchTenantName(receipt_ctx, deps_.tenants.get(), in.tenant_id);
  std::vector<ReceiptPost::Consolidated> receipts;
  receipts.reserve(order.size());
  for (const auto& house : order) {
    const auto& list = by_house[house];
    std::vector<std::string> paid, ids;
    for (const auto* w : list) {
      paid.push_back(w->payment.MonthPaid());
      ids.push_back(w->payment.PaymentID());
    }
    receipts.push_back(ConsolidatedReceipt(tenant_name, list.front()->payment, *list.front()->residence, paid, ids));
  }
  // The result is already complete, and nothing from the sending is put into it.
  ReceiptPost(deps_.sender, deps_.notifications)
      .SendConsolidated(receipt_ctx, receipts, "failed to send consolidated receipt via SQS");
  done();
  return result;
}

std::shared_ptr<RegisterExtraordinaryPayments> NewRegisterExtraordinaryPayments(ReceiptDeps deps) {
  return std::make_shared<RegisterExtraordinaryPayments>(std::move(deps));
}

}  // namespace tolvia::application::payment
