#pragma once
// PaymentController: the payments of the active community. Every method takes
// one request object (JSON text), runs in the controller frame with its
// deadline behind the staff wrapper (administrators and treasurers), and
// answers a response record or the error's text.
//
// The controller reaches each use case through its one-operation contract,
// held in PaymentUseCases; an absent one makes its methods fail with
// "payment use case not configured".

#include <memory>
#include <string>

#include "internal/adapters/controller/frame.hpp"
#include "internal/base/time.hpp"

namespace tolvia::application::payment {
class GetAnnualOverviewUseCase;
class GetPaymentHistoryUseCase;
class RegisterPaymentUseCase;
class RevertPaymentToPendingUseCase;
class SettlePaymentUseCase;
class BulkRegisterPaymentsUseCase;
class BulkRegisterPaymentsAsyncUseCase;
class RegisterExtraordinaryPaymentsUseCase;
class ImportPaymentsUseCase;
class ValidateImportUseCase;
}  // namespace tolvia::application::payment

namespace tolvia::adapters::controller {

// The yearly import: its run and its dry run, both behind the administrators'
// wrapper (they create residences).
struct PaymentImportUseCases {
  std::shared_ptr<application::payment::ImportPaymentsUseCase> import_payments;
  std::shared_ptr<application::payment::ValidateImportUseCase> validate_import;
  base::HandlerWrapperPtr admin_auth;
};

// The use cases behind the payment methods, one field per contract. The bulk,
// month-range and import use cases join this record with their methods.
struct PaymentUseCases {
  std::shared_ptr<application::payment::RegisterPaymentUseCase> register_payment;
  std::shared_ptr<application::payment::GetPaymentHistoryUseCase> get_payment_history;
  std::shared_ptr<application::payment::GetAnnualOverviewUseCase> get_annual_overview;
  std::shared_ptr<application::payment::RevertPaymentToPendingUseCase> revert_payment;
  std::shared_ptr<application::payment::SettlePaymentUseCase> settle_payment;
  std::shared_ptr<application::payment::BulkRegisterPaymentsUseCase> bulk_register_payments;
  std::shared_ptr<application::payment::BulkRegisterPaymentsAsyncUseCase> bulk_register_payments_async;
  std::shared_ptr<application::payment::RegisterExtraordinaryPaymentsUseCase> register_extraordinary_payments;
  PaymentImportUseCases import;
  // The community's time zone (APP_TIMEZONE): the day a payment stamped at its
  // registration is shown on. nullptr: UTC.
  base::Zone zone = nullptr;
};

// "payment use case not configured"
const base::Error& ErrPaymentUseCaseNotConfigured();

class PaymentController final : public ShellContextHolder {
 public:
  // `auth` admits administrators and treasurers.
  PaymentController(PaymentUseCases use_cases, base::HandlerWrapperPtr auth,
                    base::log::LoggerPtr logger = nullptr);

  // RegisterPaymentRequest -> RegisterPaymentResponse (30 s).
  base::Result<base::Json> RegisterPayment(const base::Request& request);
  // PaymentHistoryRequest -> PaymentHistoryResponse (30 s).
  base::Result<base::Json> GetPaymentHistory(const base::Request& request);
  // RevertPaymentToPendingRequest -> {"paymentId", "status": "pending"} (30 s).
  base::Result<base::Json> RevertPaymentToPending(const base::Request& request);
  // SettlePaymentRequest -> RegisterPaymentResponse of the settled payment (30 s).
  base::Result<base::Json> SettleMonth(const base::Request& request);
  // AnnualOverviewRequest -> AnnualOverviewResponse (30 s).
  base::Result<base::Json> GetAnnualOverview(const base::Request& request);

  // BulkPaymentRequest (no deadline) -> BulkPaymentResponse for fewer than two
  // items; {"batchId": "PAY-<ns>"} for two or more, whose run reports as
  // "payment:progress" and "payment:completed" events.
  base::Result<base::Json> BulkRegisterPayments(const base::Request& request);
  // ExtraordinaryPaymentRequest -> BulkPaymentResponse (30 s).
  base::Result<base::Json> RegisterExtraordinaryPayments(const base::Request& request);

  // The stop hook: cancels every running bulk registration and waits for their
  // event forwarders. The interface has no cancel of its own.
  void Shutdown();
  // Bulk registrations still running (for tests).
  std::size_t RunningBulkTasks() const { return bulk_tasks_->Size(); }

  // The yearly import (payment_controller_import.cpp), administrators only.
  // ValidateImportRequest -> ValidateImportResponse (60 s).
  base::Result<base::Json> ValidatePaymentsImport(const base::Request& request);
  // ImportPaymentsRequest -> ImportPaymentsResponse (IMPORT_TIMEOUT_SECONDS or
  // the request's "timeoutSeconds", at most 300 s).
  base::Result<base::Json> ImportPayments(const base::Request& request);
  // No sign-in, no deadline: {"fileName": "plantilla_importacion.xlsx", "fileBase64"}.
  base::Result<base::Json> DownloadImportTemplate(const base::Request& request);

  const PaymentUseCases& use_cases() const { return uc_; }

 private:
  PaymentUseCases uc_;
  base::HandlerWrapperPtr auth_;
  LoggingMiddleware log_;
  std::shared_ptr<TaskRegistry> bulk_tasks_ = std::make_shared<TaskRegistry>();
  TaskGroup forwarders_;  // last: joined before the rest is destroyed
};

// The import's deadline: IMPORT_TIMEOUT_SECONDS (unset, empty, not a whole
// number or not above 0: 120), at most 300; and the request's own time-out
// (1..300 as given, above 300: 300, else the default).
int ImportDefaultTimeoutSeconds();
int ImportRequestTimeoutSeconds(int requested, int default_seconds);

std::shared_ptr<PaymentController> NewPaymentController(PaymentUseCases use_cases,
                                                        base::HandlerWrapperPtr auth,
                                                        base::log::LoggerPtr logger = nullptr);

// The bound object "PaymentController" with every payment method.
shell::BoundObject BindPaymentController(std::shared_ptr<PaymentController> controller);

}  // namespace tolvia::adapters::controller
