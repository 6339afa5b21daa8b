/*
 * Starts report generations, relays their events to whoever asked, and serves the finished reports
 * for download and e-mail. A start answers with an ID, and a forwarder then passes on the events
 * until the generation ends. owners_, guarded by mu_, tells who may cancel a generation, while
 * running_ holds the means to cancel it. A ready report moves to ready_, the one source for
 * downloads and e-mails, so these work after the owner entry is gone. Owners must be recorded
 * before forwarding begins.
 */
#include "internal/adapters/controller/report_controller.hpp"

#include <type_traits>

#include <fmt/format.h>

#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/steps.hpp"
#include "internal/application/ports/request_context.hpp"
#include "internal/base/log.hpp"
#include "internal/base/text.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/vo/email.hpp"

namespace tolvia::adapters::controller {

namespace {

TOLVIA_DEFINE_ERROR(ErrGenerationNotFound, base::NotFound(), "generación no encontrada o ya finalizada")
// Another community's or another staff member's report, one never made or one
// replaced by a newer generation: all read the same.
TOLVIA_DEFINE_ERROR(ErrReportNotHeld, base::NotFound(), std::string(report::kReportNotHeld))
TOLVIA_DEFINE_ERROR(ErrNoMailService, base::Unavailable(), "servicio de correo no disponible")

// The refusal of a send without an address or subject, about the first missing one
// (the report's own body missing names no request field).
base::Error MissingSendField(const std::string& email, const std::string& subject) {
  // The same text serves all three cases; what differs is the field. With both email and subject
  // empty the error names "email".
  static const char* kText = "email, subject y body son requeridos";
  if (email.empty()) return base::Error::New(base::Invalid("email"), kText);
  if (subject.empty()) return base::Error::New(base::Invalid("subject"), kText);
  // Expects a caller that has already found one of the three empty: with email and subject
  // present, the body is what is missing.
  return base::Error::New(base::Conflict(), kText);
}

// Null when the error is not a size refusal, so callers use it both as a test and to read the size
// and the limit.
const application::ports::MessageTooLarge* TooLarge(const base::Error& err) {
  return base::As<application::ports::MessageTooLarge>(err);
}

// "1,048,576".
std::string Grouped(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three.
    // For 1048576 that is index 1 (6 left) and index 4 (3 left). The i > 0 test keeps 123 from
    // becoming ",123".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// A report whose e-mail, even with its summary, is larger than the queue carries: its size
// and the limit, and where the report still is.
base::Error ReportTooLarge(const base::Error& cause) {
  // The cause must have passed TooLarge in the caller, because the size and limit are read here
  // without a null check.
  const auto* big = TooLarge(cause);
  // One MB is 1048576 bytes here, so 1572864 reads "1.50 MB". Rounding can make size and limit
  // look equal (1048577 also reads "1.00 MB"), which is why the message gives the exact bytes as
  // well.
  auto megabytes = [](std::size_t n) { return fmt::format("{:.2f} MB", static_cast<double>(n) / 1048576.0); };
  return base::WithKind(
      base::WrapText(cause, fmt::format("El reporte es demasiado grande para enviarlo por correo: ocupa {} ({} bytes) "
                                        "y el correo admite hasta {} ({} bytes). Descárguelo con «Descargar» y "
                                        "compártalo como archivo.",
                                        megabytes(big->size), Grouped(big->size), megabytes(big->limit),
                                        Grouped(big->limit))),
      base::Because(base::Invalid(), std::string(application::ports::kReportTooLarge)));
}

}  // namespace

// houseId is read for all three reports, but InputOf passes it on for the account statement alone.
void from_json(const base::Json& j, ReportPeriod& p) {
  ReadField(j, "startMonth", p.start_month);
  ReadField(j, "startYear", p.start_year);
  ReadField(j, "endMonth", p.end_month);
  ReadField(j, "endYear", p.end_year);
  ReadField(j, "houseId", p.house_id);
}

namespace {
// Shared by CancelGeneration and DownloadReport, which need nothing but the ID.
struct IdRequest {
  std::string generation_id;
};
void from_json(const base::Json& j, IdRequest& r) { ReadField(j, "generationId", r.generation_id); }
// Carries no body: the text of the e-mail is taken from the held report, not from the request.
struct SendRequest {
  std::string generation_id, email, subject;
};
void from_json(const base::Json& j, SendRequest& r) {
  ReadField(j, "generationId", r.generation_id);
  ReadField(j, "email", r.email);
  ReadField(j, "subject", r.subject);
}
}  // namespace

namespace {

// The input of one kind of report: the generation, the community and the
// requested months (an account statement also names its house).
template <typename Input>
Input InputOf(const std::string& id, const std::string& tenant, const ReportPeriod& p) {
  // The choice has to be made at compile time, since the two lists differ in length and only the
  // matching one is compiled for a given Input. Values are matched by position, and neighbours
  // share a type (strings, then integers), so a swapped pair could compile unnoticed.
  if constexpr (std::is_same_v<Input, report::AccountStatementInput>) {
    return Input{id, tenant, p.house_id, p.start_month, p.start_year, p.end_month, p.end_year};
  } else {
    return Input{id, tenant, p.start_month, p.start_year, p.end_month, p.end_year};
  }
}

// The start of one kind of report: its input checked, then handed to its use
// case. The use case is read when a generation starts, from the controller's
// own dependencies (`use_case` lives as long as the controller).
template <typename Input, typename UseCase>
auto StartWith(const UseCase& use_case) {
  return [&use_case](const base::Context& ctx, const std::string& id, const std::string& tenant,
                     const ReportPeriod& p) -> base::Result<report::Generation> {
    const Input in = InputOf<Input>(id, tenant, p);
    // An error that tests true is a refusal. Checking here means that a bad period starts nothing.
    if (base::Error refused = report::Validate(in)) return base::Fail(refused);
    // Calling an empty std::function would throw; this turns a use case left out of the
    // dependencies into an ordinary failure.
    if (!use_case) return base::Fail("report use case not configured");
    return use_case(ctx, in);
  };
}

}  // namespace

ReportController::ReportController(ReportControllerDeps deps) : deps_(std::move(deps)) {}
// The body runs before the members are destroyed, so running generations are told to stop before
// forwarders_ is joined. Without it the join would wait for them to finish by themselves.
ReportController::~ReportController() { Shutdown(); }

// Erasing an absent ID does nothing, and callers rely on that: a generation may be forgotten at
// its last event or by a cancel, then again by on_end. It locks mu_, which is not recursive, so it
// must not be called with mu_ held.
void ReportController::Forget(const std::string& id) {
  std::lock_guard lock(mu_);
  owners_.erase(id);
}

base::Result<base::Json> ReportController::Generate(const base::Request& request, std::string_view prefix,
                                                    std::string_view events, Start start) {
  // An owned copy, because the callbacks below outlive this call and the view it came from. The
  // prefix is needed just for making the ID.
  const std::string ev(events);
  return RunTaskCall(
      *this, kLongDeadline, deps_.staff_auth,
      WithRequestTerms(
          TermsOf<ReportPeriod>(),
          InCommunity<ReportPeriod>([this, prefix, ev, start](const base::Context& ctx, const ReportPeriod& period,
                                                              const std::string& tenant,
                                                              DeadlineRelease& release) -> base::Result<base::Json> {
        const std::string id = report::NewGenerationID(prefix);
        auto gen = start(ctx, id, tenant, period);
        // A failed start returns before anything is recorded, so there is nothing to undo.
        if (!gen) return base::Fail(gen.error());
        const JobOwner owner = JobOwnerFrom(ctx);
        {
          // Recorded before Forward runs. If a fast generation could end first, its Forget would
          // find nothing and the entry added afterwards would stay behind. The inner block lets go
          // of mu_ before ready_ and running_ are called.
          std::lock_guard lock(mu_);
          owners_[id] = owner;
        }
        ready_.Started(ev, id);
        // Stored with its owner so that CancelGeneration can reach this one generation and
        // Shutdown can reach them all.
        running_->Add(id, owner, gen->cancel);
        ForwardOptions<report::GenerationEvent> fw;
        fw.task_id = id;
        fw.queue = gen->events;
        fw.task_cancel = gen->cancel;
        // The generation goes on after this handler returns, so the release of the call's deadline
        // passes to the forwarder.
        fw.release = release.Take();
        fw.registry = running_;
        fw.fault_message = ev + ": event forwarder panicked";
        fw.id_key = "genID";
        // A generation whose last event was dropped (the window closing) still leaves
        // the owner map.
        fw.on_end = [this, id] { Forget(id); };
        // Captures this, which holds because forwarders_ is joined before the other members are
        // destroyed.
        fw.emit = [this, ev, owner](const report::GenerationEvent& e) {
          if (e.status == report::kStatusError) {
            // Forgotten before the event goes out, so a cancel sent in answer to it reads as not
            // found.
            Forget(e.generation_id);
            EmitJobOutcome(*this, owner, "genID", e.generation_id, ev + ":error",
                           base::Json{{"generationId", e.generation_id}, {"error", e.error}});
          } else if (e.status == report::kStatusReady) {
            Forget(e.generation_id);
            // Stored before the event is sent: the interface may answer ":ready" with a download
            // at once, and the report must already be there.
            ready_.Ready(ev, {e.generation_id, owner.tenant_id, owner.staff_email, e.file_base64, e.file_name,
                              e.email_html, e.email_summary_html});
            // The log entry needs both conditions: the event was not delivered and the owner's
            // session is no longer the current one. It leaves out the e-mail page, which the event
            // carries.
            if (!EmitJobEvent(*this, owner, ev + ":ready",
                              base::Json{{"generationId", e.generation_id},
                                         {"fileName", e.file_name},
                                         {"emailHTML", e.email_html}}) &&
                !owner.session.Current()) {
              LogUnseenOutcome(owner, "genID", e.generation_id, ev + ":ready",
                               base::Json{{"generationId", e.generation_id}, {"fileName", e.file_name}});
            }
          } else {
            // Any status other than error or ready lands here and keeps the owner entry. An error
            // text on such an event is passed along without ending the generation.
            base::Json p{{"generationId", e.generation_id}, {"percentage", e.percentage}, {"status", e.status}};
            if (!e.error.empty()) p["error"] = e.error;
            EmitJobEvent(*this, owner, ev + ":progress", p);
          }
        };
        Forward(forwarders_, std::move(fw));
        return base::Json{{"generationId", id}};
      })),
      request);
}

// The second word is the stem of the event names: "report" gives "report:progress", "report:ready"
// and "report:error". It is also the name under which ready_ files the generation.
base::Result<base::Json> ReportController::GenerateDelinquencyReport(const base::Request& request) {
  return Generate(request, "REP", "report", StartWith<report::DelinquencyReportInput>(deps_.delinquency));
}

base::Result<base::Json> ReportController::GenerateIncomeStatement(const base::Request& request) {
  return Generate(request, "INC", "income", StartWith<report::IncomeStatementInput>(deps_.income));
}

base::Result<base::Json> ReportController::GenerateAccountStatement(const base::Request& request) {
  return Generate(request, "ACC", "account", StartWith<report::AccountStatementInput>(deps_.account));
}

base::Result<base::Json> ReportController::CancelGeneration(const base::Request& request) {
  return RunCall(*this, kNoDeadline, deps_.staff_auth,
                 WithRequestTerms(TermsOf<IdRequest>(),
                 InCommunity<IdRequest>([this](const base::Context& ctx, const IdRequest& in,
                                               const std::string&) -> base::Result<base::Json> {
                   const JobOwner caller = JobOwnerFrom(ctx);
                   {
                     // Only the caller's own generations: another staff member's or
                     // community's reads as unknown.
                     std::lock_guard lock(mu_);
                     // Lookup, ownership check and erase happen under one lock, so of two cancels
                     // for the same ID just one gets past this point.
                     auto it = owners_.find(in.generation_id);
                     if (it == owners_.end() || !it->second.Admits(caller)) return base::Fail(ErrGenerationNotFound());
                     owners_.erase(it);
                   }
                   // Called with mu_ released. The generation may have ended since the check
                   // above; if the registry then has nothing to cancel, the caller gets the same
                   // not-found answer.
                   if (!running_->Cancel(in.generation_id, caller)) return base::Fail(ErrGenerationNotFound());
                   return Success();
                 })),
                 request);
}

base::Result<base::Json> ReportController::SendReportByEmail(const base::Request& request) {
  return RunCall(*this, kNoDeadline, deps_.staff_auth,
                 WithRequestTerms(TermsOf<SendRequest>(),
                 InCommunity<SendRequest>([this](const base::Context& ctx, const SendRequest& in,
                                                 const std::string& tenant) -> base::Result<base::Json> {
                   auto held = ready_.Find(in.generation_id, tenant, CreatorEmail(ctx));
                   if (!held) return base::Fail(ErrReportNotHeld());
                   const report::ReadyReport& ready = *held;
                   // Comes before the address is parsed, so an empty email gets the "required"
                   // text rather than the parser's complaint.
                   if (in.email.empty() || in.subject.empty() || ready.email_html.empty()) {
                     return base::Fail(MissingSendField(in.email, in.subject));
                   }
                   auto address = domain::vo::NewEmail(in.email);
                   if (!address) return base::Fail(address.error());
                   // Placed after the checks on the request, so a bad address is reported as such
                   // even where no mail queue is configured.
                   if (!deps_.email_sender) return base::Fail(ErrNoMailService());
                   // The report is held as the base64 text that DownloadReport returns, while the
                   // attachment takes the decoded bytes.
                   auto bytes = base::Base64Decode(ready.file_base64);
                   if (!bytes) return base::Fail(base::Wrap(bytes.error(), "error al decodificar archivo adjunto"));
                   std::vector<application::ports::Attachment> files{
                       {ready.file_name.empty() ? std::string("reporte.xlsx") : ready.file_name,
                        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", *bytes}};
                   // A context of its own (the send has no deadline) that carries the caller's
                   // identity token: the session's cloud credentials are renewed with it.
                   const base::Context send_ctx = application::ports::DetachedWithToken(ctx);
                   auto sent = deps_.email_sender->SendReport(send_ctx, address->Value(), in.subject,
                                                              ready.email_html, files);
                   // A table too large for one message goes as the report's summary, the detail
                   // in the attached workbook; a report that still does not fit is refused.
                   if (!sent && TooLarge(sent.error()) && !ready.email_summary_html.empty()) {
                     // Overwrites the first result, so the checks below judge the last attempt.
                     // Failures other than size are not retried, and a report without a summary
                     // keeps its size refusal.
                     sent = deps_.email_sender->SendReport(send_ctx, address->Value(), in.subject,
                                                           ready.email_summary_html, files);
                   }
                   // Must precede the general failure below, which would hide the size, the limit
                   // and the advice to download.
                   if (!sent && TooLarge(sent.error())) return base::Fail(ReportTooLarge(sent.error()));
                   if (!sent) {
                     base::log::Default()->Error("report: send email with attachment failed",
                                                 {{"error", sent.error()}});
                     return base::Fail(base::Wrap(sent.error(), "error al enviar correo"));
                   }
                   return base::Json{{"success", true}, {"hasAttachment", true}};
                 })),
                 request);
}

// Does not consult owners_, whose entry is removed before the ready event is sent. ready_ makes
// its own match on ID, community and staff member.
base::Result<base::Json> ReportController::DownloadReport(const base::Request& request) {
  return RunCall(*this, kNoDeadline, deps_.staff_auth,
                 WithRequestTerms(TermsOf<IdRequest>(),
                 InCommunity<IdRequest>([this](const base::Context& ctx, const IdRequest& in,
                                               const std::string& tenant) -> base::Result<base::Json> {
                   // Another community's or another staff member's report reads as not held.
                   auto held = ready_.Find(in.generation_id, tenant, CreatorEmail(ctx));
                   if (!held) return base::Fail(ErrReportNotHeld());
                   return base::Json{{"fileName", held->file_name}, {"fileBase64", held->file_base64}};
                 })),
                 request);
}

// Asks the generations to stop without waiting for them; the waiting happens when forwarders_ is
// destroyed. The destructor calls it too, so it can run a second time after the stop hook.
void ReportController::Shutdown() { running_->CancelAll(); }

shell::BoundObject BindReportController(std::shared_ptr<ReportController> controller) {
  // The strings are the names the methods are bound under, written out apart from the C++ names,
  // so renaming a method here does not rename it for the interface.
  shell::BoundObject object("ReportController");
  BindRequest(object, controller, "GenerateDelinquencyReport", &ReportController::GenerateDelinquencyReport);
  BindRequest(object, controller, "GenerateIncomeStatement", &ReportController::GenerateIncomeStatement);
  BindRequest(object, controller, "GenerateAccountStatement", &ReportController::GenerateAccountStatement);
  BindRequest(object, controller, "CancelGeneration", &ReportController::CancelGeneration);
  BindRequest(object, controller, "SendReportByEmail", &ReportController::SendReportByEmail);
  BindRequest(object, controller, "DownloadReport", &ReportController::DownloadReport);
  return object;
}

}  // namespace tolvia::adapters::controller
