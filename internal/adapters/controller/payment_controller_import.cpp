// The yearly import's bound methods of PaymentController.

#include <algorithm>
#include <charconv>

#include "internal/adapters/controller/payment_controller.hpp"
#include "internal/adapters/controller/steps.hpp"
#include "internal/adapters/dto/import_dto.hpp"
#include "internal/adapters/mapper/import_mapper.hpp"
#include "internal/application/payment/import_payments.hpp"
#include "internal/application/payment/import_reader.hpp"
#include "internal/application/payment/validate_import.hpp"
#include "internal/base/env.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/application/ports/request_context.hpp"

namespace tolvia::adapters::controller {

namespace payment = application::payment;

namespace {

// The fallback applies when the setting is unusable; the maximum caps both the setting and the
// request's own time-out.
constexpr int kImportDefaultSeconds = 120;
constexpr int kImportMaxSeconds = 300;

// Serves the dry run and the real import alike, so both read a request by the same rules. The
// progress callback is left empty here; ImportPayments adds it when the page has named one.
payment::ImportPaymentsInput ToImportInput(const dto::ValidateImportRequest& r, std::string tenant_id,
                                           std::string created_by) {
  payment::ImportPaymentsInput in;
  in.tenant_id = std::move(tenant_id);
  in.file_bytes = r.file_bytes;
  in.default_monthly_fee_cents = r.default_monthly_fee_cents;
  in.created_by = std::move(created_by);
  // A month outside 1 to 12 is replaced and not refused: 7 stays 7, while 0 and 13 both become 1.
  in.split_start_month = r.split_start_month >= 1 && r.split_start_month <= 12 ? r.split_start_month : 1;
  in.target_year = r.target_year;
  in.stored_payment = r.overwrite_existing ? payment::StoredPayment::kOverwrite : payment::StoredPayment::kSkip;
  return in;
}

// A context with a fresh deadline of `seconds` from `parent` that carries the
// access wrapper's four values of `call`.
std::pair<base::Context, base::CancelFunc> Redeadline(const base::Context& parent, const base::Context& call,
                                                      int seconds) {
  // Starts from `parent` because `call` already carries the default deadline. With a default of 90
  // s and a request for 200 s, the import must not remain bound to the 90 s.
  auto [ctx, cancel] = base::WithTimeout(parent, std::chrono::seconds(seconds));
  // Since the new context does not descend from `call`, nothing carries over by itself. Each value
  // is copied only when present, so an absent one stays absent instead of becoming empty. A
  // further value set by the access wrapper has to be copied here too, or imports with their own
  // time-out will lack it.
  if (const auto* v = call.Value<std::string>(application::ports::kTokenKey)) ctx = base::WithValue(ctx, application::ports::kTokenKey, *v);
  if (const auto* v = call.Value<std::string>(application::ports::kTenantIDKey)) {
    ctx = base::WithValue(ctx, application::ports::kTenantIDKey, *v);
  }
  if (const auto* v = call.Value<domain::entity::StaffRole>(application::ports::kRoleKey)) {
    ctx = base::WithValue(ctx, application::ports::kRoleKey, *v);
  }
  if (auto staff = application::ports::StaffFrom(call)) ctx = base::WithValue(ctx, application::ports::kStaffKey, staff);
  // The caller has to invoke the returned cancel function once the work is over.
  return {ctx, cancel};
}

// A page's name for an import's progress events: 1 to 64 letters, digits, "-"
// or "_"; anything else names no events.
bool IsProgressID(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  // The ranges are spelled out, so the result does not depend on the locale and any byte outside
  // ASCII is refused.
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

}  // namespace

// IMPORT_TIMEOUT_SECONDS: unset, empty, not a whole number or not above 0 give
// 120; at most 300.
int ImportDefaultTimeoutSeconds() {
  const std::string text = base::Getenv("IMPORT_TIMEOUT_SECONDS");
  int seconds = 0;
  // Comparing `end` with the end of the text demands that all of it was read: "9x" parses as 9 but
  // stops before the x, so it gives 120. A number too large for an int sets `ec` and also gives
  // 120, whereas 600 parses and is capped to 300.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || seconds <= 0) {
    seconds = kImportDefaultSeconds;
  }
  return std::min(seconds, kImportMaxSeconds);
}

// The request's own time-out: 1..300 as given, above 300 capped, else the default.
int ImportRequestTimeoutSeconds(int requested, int default_seconds) {
  if (requested > kImportMaxSeconds) return kImportMaxSeconds;
  if (requested >= 1) return requested;
  // Reached for 0 and negative values. The default is returned without a cap because
  // ImportDefaultTimeoutSeconds has already applied one.
  return default_seconds;
}

base::Result<base::Json> PaymentController::ValidatePaymentsImport(const base::Request& request) {
  return RunCall(*this, kLongDeadline, uc_.import.admin_auth,
                 InCommunity<dto::ValidateImportRequest>([this](const base::Context& ctx,
                                                                const dto::ValidateImportRequest& in,
                                                                const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.import.validate_import, ErrPaymentUseCaseNotConfigured()));
                   // A workbook that could not be decoded travels as an error inside the request.
                   // It is answered here, after the access wrapper has admitted the caller and
                   // before the use case sees any bytes.
                   if (in.file_error) return base::Fail(in.file_error);
                   // The creator is left empty, since a dry run has no payments to sign.
                   TOLVIA_TRY_ASSIGN(auto result, uc_.import.validate_import->Execute(ctx, ToImportInput(in, tenant_id, "")));
                   return mapper::ToValidateImportResponse(result);
                 }),
                 request);
}

base::Result<base::Json> PaymentController::ImportPayments(const base::Request& request) {
  // Read once and captured, so the call's deadline and the comparison further down use the same
  // number even if the setting changes meanwhile. A changed setting takes effect with the next
  // call.
  const int default_seconds = ImportDefaultTimeoutSeconds();
  return RunCall(*this, std::chrono::seconds(default_seconds), uc_.import.admin_auth,
                 InCommunity<dto::ImportPaymentsRequest>([this, default_seconds](
                                                             const base::Context& ctx, const dto::ImportPaymentsRequest& in,
                                                             const std::string& tenant_id) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(uc_.import.import_payments, ErrPaymentUseCaseNotConfigured()));
                   if (in.file_error) return base::Fail(in.file_error);
                   auto input = ToImportInput(in, tenant_id, CreatorEmail(ctx));
                   // With an unusable name the callback stays empty and the import still runs,
                   // only silently.
                   if (IsProgressID(in.progress_id)) {
                     // "import:progress" {progressId, phase, completed, total} while the call runs.
                     // Only the sign-in that started the import sees its progress.
                     input.progress = [this, id = in.progress_id, owner = JobOwnerFrom(ctx)](
                                          const payment::ImportProgress& p) {
                       EmitJobEvent(*this, owner, "import:progress",
                                   base::Json{{"progressId", id},
                                              {"phase", std::string(payment::ImportPhaseName(p.phase))},
                                              {"completed", p.done},
                                              {"total", p.total}});
                     };
                   }
                   // With a default of 120, a request of 45 gives 45, one of 1000 gives 300 and a
                   // missing or zero one gives 120.
                   const int seconds = ImportRequestTimeoutSeconds(in.timeout_seconds, default_seconds);
                   base::Result<payment::BatchResult> result;
                   // When both are equal, the call's own context already has the right deadline
                   // and is used as it is.
                   if (seconds != default_seconds) {
                     // The request's time-out replaces the default one from here on.
                     auto [own, release] = Redeadline(ParentContext(), ctx, seconds);
                     // Execute finishes before this block ends, so the references held by the
                     // progress callback and the context stay valid while it runs.
                     result = uc_.import.import_payments->Execute(own, input);
                     // Runs before the result is examined, so the timer is released after a failed
                     // import as well.
                     release();
                   } else {
                     result = uc_.import.import_payments->Execute(ctx, input);
                   }
                   if (!result) return base::Fail(result.error());
                   base::Json answer = mapper::ToImportPaymentsResponse(*result);
                   // Uses the call's context, not the replaced one, because the question is
                   // whether the original caller still gets the answer.
                   LogAnswerIfUnseen(ctx, "ImportPayments", answer);
                   return answer;
                 }),
                 request);
}

base::Result<base::Json> PaymentController::DownloadImportTemplate(const base::Request& request) {
  // Runs without an access wrapper and touches no use case, so the template can be had even from a
  // controller that was given neither.
  return RunUnguardedCall(*this, kNoDeadline,
                          [](const base::Context&, const std::string&) -> base::Result<base::Json> {
                            auto bytes = payment::GenerateImportTemplate();
                            if (!bytes) return base::Fail(bytes.error());
                            return base::Json{{"fileName", "plantilla_importacion.xlsx"},
                                              {"fileBase64", base::Base64Encode(*bytes)}};
                          },
                          request);
}

}  // namespace tolvia::adapters::controller
