#pragma once
// Bulk registration of one-month fee payments for several houses.
//
// BulkRegisterPayments runs inside the call (StartBulkRegistration uses it for
// fewer than two items) and answers a BatchResult. BulkRegisterPaymentsAsync
// runs a background task that reports every item's fate and a final tally as
// events on a queue. Both are one BatchRun (batch_run.hpp) with the same item
// check and item builder; they differ in what exists is read (inside the call
// only the items that passed their check) and in how the fates are told. Both
// write with the store's conditional batch creation, so a
// stored payment is never replaced: a payment found at write time fails at its
// position with the store's conflict text and gets no receipt. A month outside
// 01-12 and an item that repeats the house and month of an earlier one fail in
// the validation pass and are never written.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "internal/application/payment/background.hpp"
#include "internal/application/payment/batch_events.hpp"
#include "internal/application/payment/batch_run.hpp"
#include "internal/application/payment/batch_result.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/base/channel.hpp"

namespace tolvia::application::payment {

// "invalid bulk payment item"
const base::Error& ErrInvalidBulkItem();
// "bulk payment list cannot be empty"
const base::Error& ErrEmptyBulkList();
// "month <m> repeated for <house> in this request": the text of a repeat.
std::string RepeatedItemText(std::string_view house_id, std::string_view month);
// "month <m> already paid for <house>": the reason of a skipped entry.
std::string AlreadyPaidText(std::string_view month, std::string_view house_id);

struct BulkPaymentInput {
  std::string tenant_id;  // not read: the community is Execute's argument
  std::string house_id;   // as sent; lookups use it unchanged
  std::int64_t amount_cents = 0;
  std::string month_paid;  // "YYYY-MM"
  std::string created_by;
};

class BulkRegisterPaymentsUseCase {
 public:
  virtual ~BulkRegisterPaymentsUseCase();
  virtual BatchResult Execute(const base::Context& ctx, const std::string& tenant_id,
                              const std::vector<BulkPaymentInput>& inputs) = 0;
};

class BulkRegisterPayments final : public BulkRegisterPaymentsUseCase {
 public:
  // See ReceiptDeps for what may be absent.
  explicit BulkRegisterPayments(ReceiptDeps deps);

  // Never fails: every problem is an item or a skip reason.
  BatchResult Execute(const base::Context& ctx, const std::string& tenant_id,
                      const std::vector<BulkPaymentInput>& inputs) override;

  // The receipts of written payments, each to its residence's contact
  // address, handed to the sender together (the queue takes them in batch calls
  // of up to 10). Nothing without a sender; each receipt that fails is logged
  // ("failed to send bulk receipt via SQS") and the others go on; each one sent
  // is recorded as a notification.
  using WrittenPayment = std::pair<domain::entity::Payment, domain::entity::Residence>;
  void SendReceipts(const base::Context& ctx, const std::vector<WrittenPayment>& written,
                    const std::string& tenant_name) const;
  // The community name for receipts ("Su Comunidad" when it cannot be read).
  std::string TenantName(const base::Context& ctx, std::string_view tenant_id) const;
  bool HasSender() const { return deps_.sender != nullptr; }

 private:
  ReceiptDeps deps_;
};

std::shared_ptr<BulkRegisterPayments> NewBulkRegisterPayments(ReceiptDeps deps);

// ---- In the background ----------------------------------------------------------

// The run's events are a batch's (batch_events.hpp): progress statuses
// "processing", "skipped", "failed", "registered", the house ID as sent.
using BulkPaymentProgressEvent = BatchProgressEvent;
using BulkPaymentCompletedEvent = BatchCompletedEvent;

// The task's queue (closed when the task ends) and the end of its context.
struct BulkPaymentRun {
  BatchEventQueue events;
  base::CancelFunc cancel;
};

inline constexpr std::size_t kBulkPaymentQueueSize = 100;
inline constexpr auto kBulkPaymentDeadline = std::chrono::seconds(120);
inline constexpr int kBulkReceiptSenders = 8;  // receipt batches in flight per run
inline constexpr int kBulkReceiptBatch = 10;    // receipts handed to the sender at once

class BulkRegisterPaymentsAsyncUseCase {
 public:
  virtual ~BulkRegisterPaymentsAsyncUseCase();
  virtual base::Result<BulkPaymentRun> Execute(const base::Context& ctx, const std::string& tenant_id,
                                               const std::vector<BulkPaymentInput>& inputs,
                                               const std::string& batch_id) = 0;
};

class BulkRegisterPaymentsAsync final : public BulkRegisterPaymentsAsyncUseCase {
 public:
  // `sync_uc` serves the community name and the receipts (may be absent: no
  // receipts). The destructor stops every task (see Stop).
  BulkRegisterPaymentsAsync(std::shared_ptr<BulkRegisterPayments> sync_uc, PaymentRepositoryPtr payment_repo,
                            ResidenceRepositoryPtr residence_repo);
  ~BulkRegisterPaymentsAsync() override;

  // Starts the task and returns at once; the error is always empty. The task's
  // context derives from `ctx` with a 120-second deadline.
  base::Result<BulkPaymentRun> Execute(const base::Context& ctx, const std::string& tenant_id,
                                       const std::vector<BulkPaymentInput>& inputs,
                                       const std::string& batch_id) override;

  // Ends every running task and receipt sender and waits for them.
  void Stop();
  // Waits until every run and receipt task has finished on its own.
  void WaitIdle() const { tasks_.WaitIdle(); }

 private:
  void Run(const base::Context& ctx, const BatchEventQueue& queue, const std::string& batch_id,
           const std::string& tenant_id, const std::vector<BulkPaymentInput>& inputs);
  void StartReceipts(const base::Context& run_ctx, std::vector<BulkRegisterPayments::WrittenPayment> written,
                     std::string tenant_id);

  std::shared_ptr<BulkRegisterPayments> sync_uc_;
  PaymentRepositoryPtr payment_repo_;
  ResidenceRepositoryPtr residence_repo_;
  BackgroundTasks tasks_;
};

std::shared_ptr<BulkRegisterPaymentsAsync> NewBulkRegisterPaymentsAsync(
    std::shared_ptr<BulkRegisterPayments> sync_uc, PaymentRepositoryPtr payment_repo,
    ResidenceRepositoryPtr residence_repo);

// ---- Starting one ----------------------------------------------------------------

// A bulk registration as started: the answer of a list registered inside the
// call, or the background run and its batch identifier.
struct BulkStart {
  std::optional<BatchResult> result;  // set for a list run inside the call
  std::string batch_id;               // "PAY-<ns>" of a background run
  BulkPaymentRun run;
};

// "PAY-" and the current time as nanoseconds since 1970-01-01 UTC.
std::string NewBulkPaymentBatchID();

// Fewer than two inputs are registered inside the call by `sync`; two or more
// start in the background on `async` under a new batch identifier. Fails
// with `missing` when the use case the list needs is absent, and with the
// background use case's own error.
base::Result<BulkStart> StartBulkRegistration(const base::Context& ctx, BulkRegisterPaymentsUseCase* sync,
                                              BulkRegisterPaymentsAsyncUseCase* async, const std::string& tenant_id,
                                              const std::vector<BulkPaymentInput>& inputs, const base::Error& missing);

}  // namespace tolvia::application::payment
