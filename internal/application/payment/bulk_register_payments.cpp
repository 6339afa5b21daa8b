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

  // Validation first; what exists is then read for every item that passed, in
  // one batched read of the months and one of the residences.
  std::vector<std::string> invalid(inputs.size());
  std::vector<int> candidates;
  for (int i = 0; i < static_cast<int>(inputs.size()); ++i) {
    const BulkPaymentInput& in = inputs[i];
    if (in.house_id.empty() || in.amount_cents <= 0 || in.month_paid.empty()) {
      invalid[i] = ErrInvalidBulkItem().Text();
    } else if (auto limit = domain::vo::CheckAmountLimit(in.amount_cents); !limit) {
      invalid[i] = limit.error().Text();
    } else if (!base::ParseMonthKey(in.month_paid)) {
      invalid[i] = ErrInvalidMonthPaid().Text();
    } else if (!seen.insert(PaymentKey(in.house_id, in.month_paid)).second) {
      invalid[i] = RepeatedItemText(in.house_id, in.month_paid);
    } else if (!payment_repo_ || !residence_repo_) {
      invalid[i] = ErrNoPaymentRepository().Text();
    } else {
      candidates.push_back(i);
    }
  }
  std::vector<domain::repository::HouseMonth> month_keys;
  std::vector<std::string> house_keys;
  for (int i : candidates) {
    month_keys.push_back({inputs[i].house_id, inputs[i].month_paid});
    house_keys.push_back(inputs[i].house_id);
  }
  std::vector<domain::repository::PaymentLookup> stored;
  std::vector<domain::repository::ResidenceLookup> homes;
  if (!candidates.empty()) {
    stored = payment_repo_->FindByResidencesAndMonths(ctx, tenant_id, month_keys);
    homes = residence_repo_->FindByIDs(ctx, tenant_id, house_keys);
  }

  for (int i = 0, c = 0; i < static_cast<int>(inputs.size()); ++i) {
    const BulkPaymentInput& in = inputs[i];
    if (!invalid[i].empty()) {
      fail(i, invalid[i]);
      continue;
    }
    const std::size_t k = static_cast<std::size_t>(c++);
    const domain::repository::PaymentLookup& existing = stored[k];
    if (existing.error) {
      fail(i, existing.error.Text());
      continue;
    }
    if (existing.payment) {
      result.skip_reasons.push_back(SkipReason{i, AlreadyPaidText(in.month_paid, in.house_id)});
      ++result.skipped;
      continue;
    }
    domain::repository::ResidenceLookup& home = homes[k];
    if (home.error) {
      fail(i, home.error.Text());
      continue;
    }
    if (!home.residence) {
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
    queued.push_back(Queued{i, std::move(*home.residence)});
  }

  if (!to_write.empty()) {
    auto failures = payment_repo_->BatchCreate(ctx, to_write);
    if (!failures) {
      for (const Queued& q : queued) fail(q.index, failures.error().Text());
    } else {
      std::vector<WrittenPayment> written;
      for (std::size_t k = 0; k < to_write.size(); ++k) {
        auto it = failures->find(static_cast<int>(k));
        if (it != failures->end()) {
          fail(queued[k].index, it->second.Text());
        } else {
          written.emplace_back(to_write[k], queued[k].home);
        }
      }
      result.succeeded = static_cast<int>(written.size());
      if (!written.empty() && email_sender_) SendReceipts(ctx, written, TenantName(ctx, tenant_id));
    }
  }
  result.failed = static_cast<int>(result.items.size());
  return result;
}

void BulkRegisterPayments::SendReceipts(const base::Context& ctx, const std::vector<WrittenPayment>& written,
                                        const std::string& tenant_name) const {
  if (!email_sender_ || written.empty()) return;
  std::vector<ports::ReceiptMessage> receipts;
  receipts.reserve(written.size());
  for (const auto& [payment, home] : written) {
    ports::ReceiptData data = ReceiptFor(tenant_name, payment, home);
    data.amount = payment.Amount();
    data.is_settled = false;
    receipts.push_back({home.ContactEmail(), std::move(data)});
  }
  std::vector<base::Status> sent = email_sender_->SendReceipts(ctx, receipts);
  for (std::size_t k = 0; k < written.size(); ++k) {
    const auto& [payment, home] = written[k];
    if (k >= sent.size() || !sent[k]) {
      const base::Error err = k < sent.size() ? sent[k].error() : base::Error::New("receipt not sent");
      base::log::Default()->Error("failed to send bulk receipt via SQS", {{"error", err}, {"houseId", payment.HouseID()}});
      continue;
    }
    PersistReceiptNotification(ctx, notification_repo_.get(), payment.TenantID(), payment.HouseID(),
                               home.ContactEmail());
  }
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
  for (const auto& in : inputs) {
    if (distinct.insert(in.house_id).second) houses.push_back(in.house_id);
  }
  std::map<std::string, Lookup> out;
  for (const auto& house : houses) out.emplace(house, Lookup{});
  if (!payment_repo_) {
    for (auto& [house, found] : out) found.months_error = ErrNoPaymentRepository();
    return out;
  }
  // One batched read of every real month asked for each house, and one of the
  // residences; a house whose months cannot be read fails whole, as before.
  std::vector<domain::repository::HouseMonth> month_keys;
  for (const auto& in : inputs) {
    if (base::ParseMonthKey(in.month_paid)) month_keys.push_back({in.house_id, in.month_paid});
  }
  if (!month_keys.empty()) {
    std::vector<domain::repository::PaymentLookup> stored =
        payment_repo_->FindByResidencesAndMonths(ctx, tenant_id, month_keys);
    for (std::size_t k = 0; k < stored.size() && k < month_keys.size(); ++k) {
      Lookup& found = out[month_keys[k].house_id];
      if (stored[k].error) {
        if (!found.months_error) found.months_error = stored[k].error;
      } else if (stored[k].payment) {
        found.months.insert(stored[k].payment->MonthPaid());
      }
    }
  }
  std::vector<std::string> to_read;
  for (const auto& house : houses) {
    if (!out[house].months_error && !house.empty()) to_read.push_back(house);
  }
  if (!to_read.empty() && residence_repo_) {
    std::vector<domain::repository::ResidenceLookup> homes = residence_repo_->FindByIDs(ctx, tenant_id, to_read);
    for (std::size_t k = 0; k < homes.size() && k < to_read.size(); ++k) {
      Lookup& found = out[to_read[k]];
      if (homes[k].error) {
        found.residence_error = homes[k].error;
      } else {
        found.residence = std::move(homes[k].residence);
      }
    }
  }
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
    if (auto limit = domain::vo::CheckAmountLimit(in.amount_cents); !limit) {
      fail(fmt::format("{}: {}", in.house_id, limit.error().Text()), limit.error().Text());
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

  std::vector<BulkRegisterPayments::WrittenPayment> receipts;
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
                                              std::vector<BulkRegisterPayments::WrittenPayment> written,
                                              std::string tenant_id) {
  if (!sync_uc_ || !sync_uc_->HasSender()) return;
  // Groups of receipts that the queue takes in one batch call each.
  auto groups = std::make_shared<std::vector<std::vector<BulkRegisterPayments::WrittenPayment>>>();
  for (auto& w : written) {
    if (groups->empty() || groups->back().size() == static_cast<std::size_t>(kBulkReceiptBatch)) groups->emplace_back();
    groups->back().push_back(std::move(w));
  }
  auto sync_uc = sync_uc_;
  // Receipts are tied neither to the batch's context nor to its deadline; only
  // the stop hook ends them.
  const base::Context ctx = tasks_.Detached(run_ctx);
  (void)tasks_.Go([groups, sync_uc, ctx, tenant_id] {
    const std::string name = sync_uc->TenantName(ctx, tenant_id);
    ForEachLimited(static_cast<int>(groups->size()), kBulkReceiptSenders,
                   [&](int i) { sync_uc->SendReceipts(ctx, (*groups)[i], name); }, "bulk receipt failed");
  });
}

std::shared_ptr<BulkRegisterPaymentsAsync> NewBulkRegisterPaymentsAsync(std::shared_ptr<BulkRegisterPayments> sync_uc,
                                                                        PaymentRepositoryPtr payment_repo,
                                                                        ResidenceRepositoryPtr residence_repo) {
  return std::make_shared<BulkRegisterPaymentsAsync>(std::move(sync_uc), std::move(payment_repo),
                                                     std::move(residence_repo));
}

}  // namespace tolvia::application::payment
