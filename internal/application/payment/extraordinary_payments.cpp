#include "internal/application/payment/extraordinary_payments.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "internal/application/payment/bulk_register_payments.hpp"
#include "internal/application/ports/email_sender.hpp"
#include "internal/base/log.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/vo/money.hpp"

namespace tolvia::application::payment {

namespace entity = domain::entity;

const base::Error& ErrMonthRangeOrder() {
  static const base::Error err = base::Error::New(base::Invalid("fromMonth"), "fromMonth must be before or equal to toMonth");
  return err;
}

const base::Error& ErrMonthRangeTooLong() {
  static const base::Error err = base::Error::New(base::Invalid("toMonth"), "month range cannot exceed 24 months");
  return err;
}

RegisterExtraordinaryPaymentsUseCase::~RegisterExtraordinaryPaymentsUseCase() = default;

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

RegisterExtraordinaryPayments::RegisterExtraordinaryPayments(PaymentRepositoryPtr payment_repo,
                                                             ResidenceRepositoryPtr residence_repo,
                                                             TenantRepositoryPtr tenant_repo,
                                                             EmailSenderPtr email_sender,
                                                             NotificationRepositoryPtr notification_repo)
    : payment_repo_(std::move(payment_repo)),
      residence_repo_(std::move(residence_repo)),
      tenant_repo_(std::move(tenant_repo)),
      email_sender_(std::move(email_sender)),
      notification_repo_(std::move(notification_repo)) {}

base::Result<BatchResult> RegisterExtraordinaryPayments::Execute(const base::Context& ctx,
                                                                 const ExtraordinaryPaymentInput& in) {
  BatchResult result;
  if (in.residences.empty()) return result;
  for (const std::string* m : {&in.from_month, &in.to_month}) {
    if (!m->empty() && !base::ParseMonthKey(*m)) return base::Fail(ErrInvalidMonthPaid());
  }
  if (in.from_month > in.to_month) return base::Fail(ErrMonthRangeOrder());
  if (!in.from_month.empty() && !in.to_month.empty()) {
    const auto from = *base::ParseMonthKey(in.from_month);
    const auto to = *base::ParseMonthKey(in.to_month);
    const int span = (to.year - from.year) * 12 + (to.month - from.month) + 1;
    if (span > kMaxRangeMonths) return base::Fail(ErrMonthRangeTooLong());
  }
  const std::string batch_id = GenerateBatchID(in.from_month, in.to_month);
  const std::vector<std::string> months = ExpandMonthRange(in.from_month, in.to_month);
  if (months.empty()) return result;
  const int month_count = static_cast<int>(months.size());
  result.total = static_cast<int>(in.residences.size()) * month_count;
  result.created_by = in.created_by;

  struct HouseBatch {
    entity::Residence home;
    std::vector<std::string> months;
    std::vector<std::string> payment_ids;
  };
  std::map<std::string, HouseBatch> batches;  // by house ID as stored
  std::vector<entity::Payment> queued;
  std::vector<int> queued_index;
  std::vector<BatchItemResult> write_items;
  int index = 0;
  auto item = [&](int at, std::string text, const std::string& house) {
    result.items.push_back(FailureItem(at, std::move(text), house));
  };

  for (const auto& r : in.residences) {
    const std::string& house = r.house_id;
    if (!payment_repo_ || !residence_repo_) {
      item(index++, ErrNoPaymentRepository().Text(), house);
      continue;
    }
    auto home = residence_repo_->FindByID(ctx, in.tenant_id, house);
    if (!home) {
      item(index++, home.error().Text(), house);
      continue;
    }
    if (!home->has_value()) {
      item(index++, "residence not found: " + house, house);
      continue;
    }
    auto stored = payment_repo_->FindByResidenceAndDateRange(ctx, in.tenant_id, house, in.from_month, in.to_month);
    if (!stored) {
      item(index, stored.error().Text(), house);
      index += month_count;
      continue;
    }
    std::set<std::string> recorded;
    for (const auto& p : *stored) recorded.insert(p.MonthPaid());
    for (const std::string& month : months) {
      ++index;
      if (recorded.contains(month)) {
        result.skip_reasons.push_back(SkipReason{index, AlreadyPaidText(month, house)});
        ++result.skipped;
        continue;
      }
      auto payment = CreateAndConfirmPayment(in.tenant_id, house, (*home)->MonthlyFee().Cents(), month, batch_id,
                                             base::Time{}, in.created_by);
      if (!payment) {
        item(index, payment.error().Text(), house);
        continue;
      }
      // A house listed twice (or as "A-1" and "A1") names the same payments:
      // the repeat is a failure of the validation, never a second write.
      const std::string key = payment->HouseID();
      auto& batch = batches.try_emplace(key, HouseBatch{**home, {}, {}}).first->second;
      if (std::find(batch.months.begin(), batch.months.end(), month) != batch.months.end()) {
        item(index, RepeatedItemText(house, month), house);
        continue;
      }
      batch.months.push_back(month);
      batch.payment_ids.push_back(payment->PaymentID());
      queued.push_back(std::move(*payment));
      queued_index.push_back(index);
    }
    if (auto it = batches.find(entity::NormalizeHouseID(house)); it != batches.end() && it->second.months.empty()) {
      batches.erase(it);
    }
  }

  if (!queued.empty()) {
    auto failures = payment_repo_->BatchCreate(ctx, queued);
    if (!failures) {
      for (std::size_t k = 0; k < queued.size(); ++k) {
        item(queued_index[k], failures.error().Text(), queued[k].HouseID());
      }
      batches.clear();
    } else {
      for (const auto& [pos, err] : *failures) {
        const entity::Payment& p = queued[pos];
        item(queued_index[pos], err.Text(), p.HouseID());
        auto it = batches.find(p.HouseID());
        if (it == batches.end()) continue;
        auto& b = it->second;
        for (std::size_t m = 0; m < b.payment_ids.size(); ++m) {
          if (b.payment_ids[m] == p.PaymentID()) {
            b.payment_ids.erase(b.payment_ids.begin() + static_cast<long>(m));
            b.months.erase(b.months.begin() + static_cast<long>(m));
            break;
          }
        }
        if (b.payment_ids.empty()) batches.erase(it);
      }
      result.succeeded = static_cast<int>(queued.size() - failures->size());
      for (std::size_t k = 0; k < queued.size(); ++k) {
        if (failures->contains(static_cast<int>(k))) continue;
        auto it = batches.find(queued[k].HouseID());
        if (it == batches.end()) continue;
        SendConsolidatedReceipt(ctx, queued[k], it->second.home, it->second.months, it->second.payment_ids);
        batches.erase(it);
      }
    }
  }
  result.failed = static_cast<int>(result.items.size());
  return result;
}

void RegisterExtraordinaryPayments::SendConsolidatedReceipt(const base::Context& ctx, const entity::Payment& first,
                                                            const entity::Residence& home,
                                                            const std::vector<std::string>& months,
                                                            const std::vector<std::string>& payment_ids) {
  if (!email_sender_) return;
  ports::ConsolidatedReceiptData data;
  data.tenant_name = FetchTenantName(ctx, tenant_repo_.get(), first.TenantID());
  data.house_id = first.HouseID();
  data.owner_name = home.OwnerName();
  data.months = months;
  data.total_amount =
      domain::vo::MoneyFromCents(domain::vo::MulCents(static_cast<std::int64_t>(months.size()), home.MonthlyFee().Cents()));
  data.paid_at = first.DateLogged();
  data.payment_ids = payment_ids;
  data.is_settled = false;
  auto sent = email_sender_->SendConsolidatedReceipt(ctx, home.ContactEmail(), data);
  if (!sent) {
    base::log::Default()->Error("failed to send consolidated receipt via SQS",
                                {{"error", sent.error()}, {"houseId", first.HouseID()}});
    return;
  }
  PersistReceiptNotification(ctx, notification_repo_.get(), first.TenantID(), first.HouseID(), home.ContactEmail());
}

std::shared_ptr<RegisterExtraordinaryPayments> NewRegisterExtraordinaryPayments(
    PaymentRepositoryPtr payment_repo, ResidenceRepositoryPtr residence_repo, TenantRepositoryPtr tenant_repo,
    EmailSenderPtr email_sender, NotificationRepositoryPtr notification_repo) {
  return std::make_shared<RegisterExtraordinaryPayments>(std::move(payment_repo), std::move(residence_repo),
                                                         std::move(tenant_repo), std::move(email_sender),
                                                         std::move(notification_repo));
}

}  // namespace tolvia::application::payment
