#include "internal/application/payment/bulk_register_payments.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "internal/application/payment/parallel.hpp"
#include "internal/application/ports/email_sender.hpp"
#include "internal/base/log.hpp"
#include "internal/base/thread_group.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"

namespace tolvia::application::payment {

namespace entity = domain::entity;

const base::Error& ErrInvalidBulkItem() {
  static const base::Error err = base::Error::New("invalid bulk payment item");
  return err;
}

const base::Error& ErrEmptyBulkList() {
  static const base::Error err = base::Error::New("bulk payment list cannot be empty");
  return err;
}

std::string RepeatedItemText(std::string_view house_id, std::string_view month) {
  return fmt::format("month {} repeated for {} in this request", month, house_id);
}

std::string AlreadyPaidText(std::string_view month, std::string_view house_id) {
  return fmt::format("month {} already paid for {}", month, house_id);
}

namespace {

// The key of a payment (one per house and month), with the house as the store
// keeps it, so that "A-12" and "A12" name the same payment.
std::string PaymentKey(std::string_view house_id, std::string_view month) {
  return entity::NormalizeHouseID(house_id) + "/" + std::string(month);
}

}  // namespace

BulkRegisterPaymentsUseCase::~BulkRegisterPaymentsUseCase() = default;
BulkRegisterPaymentsAsyncUseCase::~BulkRegisterPaymentsAsyncUseCase() = default;

// ---- Inside the call --------------------------------------------------------------

BulkRegisterPayments::BulkRegisterPayments(PaymentRepositoryPtr payment_repo, ResidenceRepositoryPtr residence_repo,
                                           TenantRepositoryPtr tenant_repo, EmailSenderPtr email_sender,
                                           NotificationRepositoryPtr notification_repo)
    : payment_repo_(std::move(payment_repo)),
      residence_repo_(std::move(residence_repo)),
      tenant_repo_(std::move(tenant_repo)),
      email_sender_(std::move(email_sender)),
      notification_repo_(std::move(notification_repo)) {}

BatchResult BulkRegisterPayments::Execute(const base::Context& ctx, const std::string& tenant_id,
                                          const std::vector<BulkPaymentInput>& inputs) {
  BatchResult result;
  if (inputs.empty()) {
    result.failed = 1;
    result.items.push_back(FailureItem(0, ErrEmptyBulkList().Text()));
    return result;
  }
  result.total = static_cast<int>(inputs.size());
  result.created_by = inputs.front().created_by;

  struct Queued {
    int index;
    entity::Residence home;
  };
  std::vector<entity::Payment> to_write;
  std::vector<Queued> queued;
  std::set<std::string> seen;
  auto fail = [&](int i, const std::string& text) {
    result.items.push_back(FailureItem(i, text));
  };

  for (int i = 0; i < static_cast<int>(inputs.size()); ++i) {
    const BulkPaymentInput& in = inputs[i];
    if (in.house_id.empty() || in.amount_cents <= 0 || in.month_paid.empty()) {
      fail(i, ErrInvalidBulkItem().Text());
      continue;
    }
    if (!base::ParseMonthKey(in.month_paid)) {
      fail(i, ErrInvalidMonthPaid().Text());
      continue;
    }
    if (!seen.insert(PaymentKey(in.house_id, in.month_paid)).second) {
      fail(i, RepeatedItemText(in.house_id, in.month_paid));
      continue;
    }
    if (!payment_repo_ || !residence_repo_) {
      fail(i, ErrNoPaymentRepository().Text());
      continue;
    }
    auto existing = payment_repo_->FindByResidenceAndMonth(ctx, tenant_id, in.house_id, in.month_paid);
    if (!existing) {
      fail(i, existing.error().Text());
      continue;
    }
    if (existing->has_value()) {
      result.skip_reasons.push_back(SkipReason{i, AlreadyPaidText(in.month_paid, in.house_id)});
      ++result.skipped;
      continue;
    }
    auto home = residence_repo_->FindByID(ctx, tenant_id, in.house_id);
    if (!home) {
      fail(i, home.error().Text());
      continue;
    }
    if (!home->has_value()) {
      fail(i, "residence not found: " + in.house_id);
      continue;
    }
    auto payment = CreateAndConfirmPayment(tenant_id, in.house_id, in.amount_cents, in.month_paid,
                                           kSinglePaymentBatchID, base::Time{}, in.created_by);
    if (!payment) {
      fail(i, payment.error().Text());
      continue;
    }
    to_write.push_back(std::move(*payment));
    queued.push_back(Queued{i, std::move(**home)});
  }

  if (!to_write.empty()) {
    auto failures = payment_repo_->BatchCreate(ctx, to_write);
    if (!failures) {
      for (const Queued& q : queued) fail(q.index, failures.error().Text());
    } else {
      std::vector<std::size_t> written;
      for (std::size_t k = 0; k < to_write.size(); ++k) {
        auto it = failures->find(static_cast<int>(k));
        if (it != failures->end()) {
          fail(queued[k].index, it->second.Text());
        } else {
          written.push_back(k);
        }
      }
      result.succeeded = static_cast<int>(written.size());
      if (!written.empty() && email_sender_) {
        const std::string name = TenantName(ctx, tenant_id);
        for (std::size_t k : written) SendReceipt(ctx, to_write[k], queued[k].home, name);
      }
    }
  }
  result.failed = static_cast<int>(result.items.size());
  return result;
}

void BulkRegisterPayments::SendReceipt(const base::Context& ctx, const entity::Payment& payment,
                                       const entity::Residence& home, const std::string& tenant_name) const {
  if (!email_sender_) return;
  ports::ReceiptData data;
  data.tenant_name = tenant_name;
  data.house_id = payment.HouseID();
  data.owner_name = home.OwnerName();
  data.month_paid = payment.MonthPaid();
  data.amount = payment.Amount();
  data.paid_at = payment.DateLogged();
  data.payment_id = payment.PaymentID();
  data.description = payment.Description();
  data.is_settled = false;
  auto sent = email_sender_->SendReceipt(ctx, home.ContactEmail(), data);
  if (!sent) {
    base::log::Default()->Error("failed to send bulk receipt via SQS",
                                {{"error", sent.error()}, {"houseId", payment.HouseID()}});
    return;
  }
  PersistReceiptNotification(ctx, notification_repo_.get(), payment.TenantID(), payment.HouseID(),
                             home.ContactEmail());
}

std::string BulkRegisterPayments::TenantName(const base::Context& ctx, std::string_view tenant_id) const {
  return FetchTenantName(ctx, tenant_repo_.get(), tenant_id);
}

std::shared_ptr<BulkRegisterPayments> NewBulkRegisterPayments(PaymentRepositoryPtr payment_repo,
                                                              ResidenceRepositoryPtr residence_repo,
                                                              TenantRepositoryPtr tenant_repo,
                                                              EmailSenderPtr email_sender,
                                                              NotificationRepositoryPtr notification_repo) {
  return std::make_shared<BulkRegisterPayments>(std::move(payment_repo), std::move(residence_repo),
                                                std::move(tenant_repo), std::move(email_sender),
                                                std::move(notification_repo));
}

// ---- In the background ------------------------------------------------------------

// What the pre-check learnt of one house (as sent): the months it has stored,
// or the lookup's error; and its residence record, or that lookup's error.
struct BulkRegisterPaymentsAsync::Lookup {
  base::Error months_error;
  std::set<std::string> months;
  base::Error residence_error;
  std::optional<entity::Residence> residence;
};

BulkRegisterPaymentsAsync::BulkRegisterPaymentsAsync(std::shared_ptr<BulkRegisterPayments> sync_uc,
                                                     PaymentRepositoryPtr payment_repo,
                                                     ResidenceRepositoryPtr residence_repo)
    : sync_uc_(std::move(sync_uc)), payment_repo_(std::move(payment_repo)), residence_repo_(std::move(residence_repo)) {}

BulkRegisterPaymentsAsync::~BulkRegisterPaymentsAsync() { Stop(); }

void BulkRegisterPaymentsAsync::Stop() { tasks_.Stop(); }

base::Result<BulkPaymentRun> BulkRegisterPaymentsAsync::Execute(const base::Context& ctx, const std::string& tenant_id,
                                                                const std::vector<BulkPaymentInput>& inputs,
                                                                const std::string& batch_id) {
  auto queue = std::make_shared<base::Channel<BulkPaymentEvent>>(kBulkPaymentQueueSize);
  auto [owned, release] = tasks_.Derive(ctx);
  auto [task_ctx, cancel_deadline] = base::WithTimeout(owned, kBulkPaymentDeadline);
  base::CancelFunc cancel = [release = release, cancel_deadline = cancel_deadline] {
    cancel_deadline();
    release();
  };
  auto items = std::make_shared<const std::vector<BulkPaymentInput>>(inputs);
  const bool started = tasks_.Go([this, task_ctx = task_ctx, queue, cancel, batch_id, tenant_id, items] {
    if (auto what = base::CatchAll([&] { Run(task_ctx, queue, batch_id, tenant_id, *items); }, "unknown fault")) {
      base::log::Default()->Error("bulk payment panicked", {{"panic", *what}});
      SendCompletion(task_ctx, queue, BulkPaymentEvent{BulkPaymentCompletedEvent{batch_id, 0, 0, 0, {"error interno: " + *what}}});
    }
    cancel();
    queue->Close();
  });
  if (!started) {
    // Stopped: the run ends at once with its cancellation.
    (void)queue->TrySend(BulkPaymentEvent{BulkPaymentCompletedEvent{
        batch_id, 0, static_cast<int>(inputs.size()), 0, {"operación cancelada"}}});
    queue->Close();
  }
  return BulkPaymentRun{queue, cancel};
}

std::map<std::string, BulkRegisterPaymentsAsync::Lookup> BulkRegisterPaymentsAsync::Precheck(
    const base::Context& ctx, const std::string& tenant_id, const std::vector<BulkPaymentInput>& inputs) {
  std::vector<std::string> houses;
  std::set<std::string> distinct;
  std::string first, last;
  for (const auto& in : inputs) {
    if (distinct.insert(in.house_id).second) houses.push_back(in.house_id);
    // Only real months bound the span: a malformed one fails on its own.
    if (!base::ParseMonthKey(in.month_paid)) continue;
    if (first.empty() || in.month_paid < first) first = in.month_paid;
    if (last.empty() || in.month_paid > last) last = in.month_paid;
  }
  std::mutex mu;
  std::map<std::string, Lookup> out;
  ForEachLimited(static_cast<int>(houses.size()), kBulkLookups, [&](int i) {
    const std::string& house = houses[i];
    Lookup found;
    if (!payment_repo_) {
      found.months_error = ErrNoPaymentRepository();
    } else if (!first.empty()) {
      auto stored = payment_repo_->FindByResidenceAndDateRange(ctx, tenant_id, house, first, last);
      if (!stored) {
        found.months_error = stored.error();
      } else {
        for (const auto& p : *stored) found.months.insert(p.MonthPaid());
      }
    }
    // The residence is read here too, beside the months, so that the
    // validation pass never waits on one read per item.
    if (!found.months_error && !house.empty() && residence_repo_) {
      auto home = residence_repo_->FindByID(ctx, tenant_id, house);
      if (!home) {
        found.residence_error = home.error();
      } else {
        found.residence = std::move(*home);
      }
    }
    std::lock_guard lock(mu);
    out.emplace(house, std::move(found));
  });
  return out;
}

void BulkRegisterPaymentsAsync::Run(const base::Context& ctx, const BulkPaymentQueue& queue, const std::string& batch_id,
                                    const std::string& tenant_id, const std::vector<BulkPaymentInput>& inputs) {
  const int total = static_cast<int>(inputs.size());
  int completed = 0, failed = 0, skipped = 0, succeeded = 0;
  std::vector<std::string> errors;
  auto progress = [&](const BulkPaymentInput& in, std::string status, std::string error = {}) {
    if (ctx.Done()) return;
    (void)queue->TrySend(BulkPaymentEvent{
        BulkPaymentProgressEvent{batch_id, in.house_id, in.month_paid, std::move(status), std::move(error), completed, total}});
  };

  std::map<std::string, Lookup> lookups = Precheck(ctx, tenant_id, inputs);

  struct Queued {
    const BulkPaymentInput* in;
    entity::Residence home;
  };
  std::vector<Queued> queued;
  std::set<std::string> seen;
  for (const BulkPaymentInput& in : inputs) {
    if (ctx.Done()) {
      errors.push_back("operación cancelada");
      SendCompletion(tasks_.Root(), queue,
                     BulkPaymentEvent{BulkPaymentCompletedEvent{batch_id, 0, failed + (total - completed), skipped, errors}});
      return;
    }
    auto fail = [&](const std::string& line, const std::string& event_error) {
      errors.push_back(line);
      ++failed;
      ++completed;
      progress(in, "failed", event_error);
    };
    if (in.house_id.empty() || in.amount_cents <= 0 || in.month_paid.empty()) {
      fail(fmt::format("{}: {}", in.house_id, ErrInvalidBulkItem().Text()), ErrInvalidBulkItem().Text());
      continue;
    }
    if (!base::ParseMonthKey(in.month_paid)) {
      fail(fmt::format("{}: {}", in.house_id, ErrInvalidMonthPaid().Text()), ErrInvalidMonthPaid().Text());
      continue;
    }
    if (!seen.insert(PaymentKey(in.house_id, in.month_paid)).second) {
      const std::string text = RepeatedItemText(in.house_id, in.month_paid);
      fail(fmt::format("{}: {}", in.house_id, text), text);
      continue;
    }
    progress(in, "processing");
    const Lookup& found = lookups[in.house_id];
    if (found.months_error) {
      fail(fmt::format("{}: {}", in.house_id, found.months_error.Text()), found.months_error.Text());
      continue;
    }
    if (found.months.contains(in.month_paid)) {
      ++skipped;
      ++completed;
      progress(in, "skipped");
      continue;
    }
    if (found.residence_error) {
      fail(fmt::format("{}: {}", in.house_id, found.residence_error.Text()), "residence not found");
      continue;
    }
    if (!found.residence) {
      fail(fmt::format("{}: residence not found", in.house_id), "residence not found");
      continue;
    }
    queued.push_back(Queued{&in, *found.residence});
  }

  std::vector<entity::Payment> to_write;
  std::vector<const Queued*> written_from;
  for (const Queued& q : queued) {
    auto payment = CreateAndConfirmPayment(tenant_id, q.in->house_id, q.in->amount_cents, q.in->month_paid,
                                           kSinglePaymentBatchID, base::Time{}, q.in->created_by);
    if (!payment) {
      errors.push_back(fmt::format("{}/{}: {}", q.in->house_id, q.in->month_paid, payment.error().Text()));
      ++completed;
      ++failed;
      progress(*q.in, "failed", payment.error().Text());
      continue;
    }
    to_write.push_back(std::move(*payment));
    written_from.push_back(&q);
  }

  std::vector<std::pair<entity::Payment, entity::Residence>> receipts;
  if (!to_write.empty()) {
    base::Result<domain::repository::BatchFailures> failures =
        payment_repo_ ? payment_repo_->BatchCreate(ctx, to_write)
                      : base::Result<domain::repository::BatchFailures>(base::Fail(ErrNoPaymentRepository()));
    for (std::size_t k = 0; k < to_write.size(); ++k) {
      const entity::Payment& p = to_write[k];
      const BulkPaymentInput& in = *written_from[k]->in;
      ++completed;
      if (!failures) {
        errors.push_back(fmt::format("{}/{}: {}", p.HouseID(), p.MonthPaid(), failures.error().Text()));
        ++failed;
        progress(in, "failed", failures.error().Text());
        continue;
      }
      if (auto it = failures->find(static_cast<int>(k)); it != failures->end()) {
        errors.push_back(fmt::format("{}/{}: {}", p.HouseID(), p.MonthPaid(), it->second.Text()));
        ++failed;
        progress(in, "failed", it->second.Text());
        continue;
      }
      receipts.emplace_back(p, written_from[k]->home);
      progress(in, "registered");
      ++succeeded;
    }
  }
  if (!receipts.empty()) StartReceipts(ctx, std::move(receipts), tenant_id);

  SendCompletion(ctx, queue, BulkPaymentEvent{BulkPaymentCompletedEvent{batch_id, succeeded, failed, skipped, errors}});
}

void BulkRegisterPaymentsAsync::StartReceipts(const base::Context& run_ctx,
                                              std::vector<std::pair<entity::Payment, entity::Residence>> written,
                                              std::string tenant_id) {
  if (!sync_uc_ || !sync_uc_->HasSender()) return;
  auto list = std::make_shared<const std::vector<std::pair<entity::Payment, entity::Residence>>>(std::move(written));
  auto sync_uc = sync_uc_;
  // Receipts are tied neither to the batch's context nor to its deadline; only
  // the stop hook ends them.
  const base::Context ctx = tasks_.Detached(run_ctx);
  (void)tasks_.Go([list, sync_uc, ctx, tenant_id] {
    const std::string name = sync_uc->TenantName(ctx, tenant_id);
    ForEachLimited(static_cast<int>(list->size()), kBulkReceiptSenders,
                   [&](int i) { sync_uc->SendReceipt(ctx, (*list)[i].first, (*list)[i].second, name); },
                   "bulk receipt failed");
  });
}

std::shared_ptr<BulkRegisterPaymentsAsync> NewBulkRegisterPaymentsAsync(std::shared_ptr<BulkRegisterPayments> sync_uc,
                                                                        PaymentRepositoryPtr payment_repo,
                                                                        ResidenceRepositoryPtr residence_repo) {
  return std::make_shared<BulkRegisterPaymentsAsync>(std::move(sync_uc), std::move(payment_repo),
                                                     std::move(residence_repo));
}

}  // namespace tolvia::application::payment
