/*
 * Serves template management and the sending of message batches for a community. Template methods
 * are plain calls: check the use case is present, execute it, map the result or pass on its error.
 * Sending is different: it starts a batch on a detached context, hands the progress queue to a
 * forwarder and answers at once with a batch id. That id links the later calls, since AbortSend
 * and GetSendProgress pass it to the batch manager together with the caller's identity. Shutdown
 * reaches the running batches through the same manager.
 */
#include "internal/adapters/controller/communication_controller.hpp"

#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/steps.hpp"
#include "internal/domain/entity/submission.hpp"
#include "internal/adapters/dto/communication_dto.hpp"
#include "internal/adapters/mapper/communication_mapper.hpp"
#include "internal/application/communication/batch_manager.hpp"
#include "internal/base/time.hpp"
#include "internal/application/ports/request_context.hpp"

namespace tolvia::adapters::controller {

namespace comm = application::communication;

// The error is built on first use and lives until the program ends, so callers may keep the
// reference. Being a function-local static, its initialization is thread-safe and does not depend
// on the order in which source files are initialized.
const base::Error& ErrCommunicationNotConfigured() {
  static const base::Error err = base::Error::New("communication use case not configured");
  return err;
}

// Keeps the last number issued in an atomic shared by all threads and claims the next one by
// compare-and-exchange. Suppose last is 1000 and two threads both read it with a clock of 1500.
// One stores 1500; the other's exchange fails, which reloads prev as 1500, and it then stores
// 1501. A clock that steps back to 900 after that yields 1502, so the numbers keep rising.
std::string NewCommunicationBatchID() {
  static std::atomic<long long> last{0};
  long long now = base::UnixNanos(base::Now());
  long long prev = last.load();
  long long next = 0;
  do {
    // Must stay inside the loop: a failed exchange changes prev, and a value computed from the old
    // prev could repeat an id already issued.
    next = now > prev ? now : prev + 1;
  } while (!last.compare_exchange_weak(prev, next));
  return "COMM-" + std::to_string(next);
}

// The logger is read from deps_, not from deps, because the parameter has already been moved from.
// This relies on deps_ being declared before log_ in the class, since members are initialized in
// declaration order.
CommunicationController::CommunicationController(CommunicationControllerDeps deps)
    : deps_(std::move(deps)), log_(NewLoggingMiddleware(deps_.logger)) {}

std::shared_ptr<CommunicationController> NewCommunicationController(CommunicationControllerDeps deps) {
  return std::make_shared<CommunicationController>(std::move(deps));
}

base::Result<base::Json> CommunicationController::CreateTemplate(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, deps_.admin_auth,
                 WithUnknownOutcome(kTemplateOutcomeUnknown,
                 WithRequestTerms(TermsOf<dto::CreateTemplateRequest>(),
                 InCommunity<dto::CreateTemplateRequest>([this](const base::Context& ctx, const dto::CreateTemplateRequest& in, const std::string& tenant) -> base::Result<base::Json> {
                   // Parsed before the use case is looked up, so an unusable key fails the call
                   // before anything is created. The parsed key travels with the input as its last
                   // member.
                   TOLVIA_TRY_ASSIGN(auto submission, domain::entity::SubmissionKey::Parse(in.submission_key));
                   TOLVIA_TRY(Need(deps_.templates.create, ErrCommunicationNotConfigured()));
                   // The input is filled by position, so its members must keep this order. Several
                   // neighbours are text, and swapping two of them would still compile.
                   auto made = deps_.templates.create->Execute(
                       ctx, {tenant, in.name, in.category, in.subject, in.body, CreatorEmail(ctx), submission});
                   if (!made) return base::Fail(made.error());
                   return dto::ToJson(mapper::ToTemplateResponse(*made));
                 }))),
                 request);
}

base::Result<base::Json> CommunicationController::GetTemplate(const base::Request& request) {
  // Get, update and delete pass the same extra term for the id; a change to how an overlong id is
  // refused belongs in all three.
  return RunCall(*this, kDefaultDeadline, deps_.staff_auth,
                 WithRequestTerms(TermsOf<dto::TemplateIDRequest>({}, {"id", kTemplateIDTooLong}),
                 InCommunity<dto::TemplateIDRequest>([this](const base::Context& ctx, const dto::TemplateIDRequest& in, const std::string& tenant) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(deps_.templates.get, ErrCommunicationNotConfigured()));
                   auto got = deps_.templates.get->Execute(ctx, tenant, in.id);
                   if (!got) return base::Fail(got.error());
                   return dto::ToJson(mapper::ToTemplateResponse(*got));
                 })),
                 request);
}

base::Result<base::Json> CommunicationController::ListTemplates(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, deps_.staff_auth,
                 WithRequestTerms(TermsOf<dto::ListTemplatesRequest>(),
                 InCommunity<dto::ListTemplatesRequest>([this](const base::Context& ctx, const dto::ListTemplatesRequest& in, const std::string& tenant) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(deps_.templates.list, ErrCommunicationNotConfigured()));
                   // The category is passed on exactly as received, empty included; what it
                   // selects is decided by the use case.
                   auto list = deps_.templates.list->Execute(ctx, tenant, in.category);
                   if (!list) return base::Fail(list.error());
                   return dto::ToJson(mapper::ToListTemplatesResponse(*list));
                 })),
                 request);
}

base::Result<base::Json> CommunicationController::UpdateTemplate(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, deps_.admin_auth,
                 WithRequestTerms(TermsOf<dto::UpdateTemplateRequest>({}, {"id", kTemplateIDTooLong}),
                 InCommunity<dto::UpdateTemplateRequest>([this](const base::Context& ctx, const dto::UpdateTemplateRequest& in, const std::string& tenant) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(deps_.templates.update, ErrCommunicationNotConfigured()));
                   // Here the template id comes first and the community second, unlike the create
                   // input, which starts with the community. The creator is not passed, so an
                   // update carries no author.
                   auto updated = deps_.templates.update->Execute(
                       ctx, {in.id, tenant, in.name, in.category, in.subject, in.body});
                   if (!updated) return base::Fail(updated.error());
                   return dto::ToJson(mapper::ToTemplateResponse(*updated));
                 })),
                 request);
}

base::Result<base::Json> CommunicationController::DeleteTemplate(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, deps_.admin_auth,
                 WithRequestTerms(TermsOf<dto::TemplateIDRequest>({}, {"id", kTemplateIDTooLong}),
                 InCommunity<dto::TemplateIDRequest>([this](const base::Context& ctx, const dto::TemplateIDRequest& in, const std::string& tenant) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(deps_.templates.remove, ErrCommunicationNotConfigured()));
                   // Nothing but the error is taken from the use case. Whether deleting an id that
                   // is not there counts as a failure is therefore its decision, and this method
                   // just relays it.
                   TOLVIA_TRY(deps_.templates.remove->Execute(ctx, tenant, in.id));
                   return Success();
                 })),
                 request);
}

base::Result<base::Json> CommunicationController::SeedBuiltInTemplates(const base::Request& request) {
  return RunCall(*this, kDefaultDeadline, deps_.admin_auth,
                 InCommunity([this](const base::Context& ctx, const std::string& tenant) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(deps_.templates.seed, ErrCommunicationNotConfigured()));
                   // This use case returns a count paired with a status instead of a single
                   // result, so the status is tested by hand. The count reaches the caller only
                   // when the status is good.
                   auto [created, status] = deps_.templates.seed->Execute(ctx, tenant, CreatorEmail(ctx));
                   if (!status) return base::Fail(status.error());
                   return base::Json{{"created", created}};
                 }),
                 request);
}

base::Result<base::Json> CommunicationController::SendCommunication(const base::Request& request) {
  // The call itself has no deadline; the batch gets its own further down. A limit on the call
  // would not bound the sending, which continues after this method has returned.
  return RunCall(*this, kNoDeadline, deps_.staff_auth,
                 WithRequestTerms(TermsOf<dto::SendCommRequest>({{"body", "bodyMd"}}),
                 InCommunity<dto::SendCommRequest>([this](const base::Context& ctx, const dto::SendCommRequest& in, const std::string& tenant) -> base::Result<base::Json> {
                   TOLVIA_TRY(Need(deps_.send, ErrCommunicationNotConfigured()));
                   comm::SendCommInput input;
                   // Chosen before Execute because the same id is needed in four places: the batch
                   // input, the forwarder's task, the final record and the answer. The caller can
                   // abort or poll with it straight away.
                   input.BatchID = NewCommunicationBatchID();
                   input.TenantID = tenant;
                   input.CreatedBy = CreatorEmail(ctx);
                   input.Channel = in.channel;
                   input.Subject = in.subject;
                   input.BodyMD = in.body_md;
                   input.TemplateID = in.template_id;
                   input.FreeFormVars = in.free_form_vars;
                   input.Recipients = mapper::ToSendRecipients(in.recipients);
                   input.WorkerCount = 0;
                   // The batch's own context: not the call's, not the shell's, so that
                   // it outlives both. It carries the caller's identity token, which
                   // the cloud credentials need when they are renewed mid-batch.
                   auto [batch_ctx, release] =
                       base::WithTimeout(application::ports::DetachedWithToken(ctx), deps_.batch_deadline);
                   auto queue = deps_.send->Execute(batch_ctx, input);
                   // On failure no forwarder will exist to release the batch context, so it must
                   // be released here. On success that duty passes to the forwarder through
                   // task_cancel, and releasing it here would cancel a batch that has just
                   // started.
                   if (!queue) {
                     release();
                     return base::Fail(queue.error());
                   }
                   ForwardOptions<comm::SendProgress> forward;
                   forward.task_id = input.BatchID;
                   forward.queue = *queue;
                   // Only the sign-in that started the batch sees its records; its
                   // final record goes to the log once that sign-in has ended.
                   forward.emit = [this, owner = JobOwnerFrom(ctx), id = input.BatchID](const comm::SendProgress& p) {
                     // Accepted and sending are the interim states; every other status is treated
                     // as the end of the batch. For the records accepted, sending, sending and
                     // then a closing one, the first three go out as plain events and the last as
                     // the job's outcome. A new interim status must be added to this condition, or
                     // its records would be handled as outcomes. The owner and id are captured by
                     // value because the emitter outlives the call, and the controller must stay
                     // alive while records are relayed.
                     if (p.status == comm::SendStatus::kAccepted || p.status == comm::SendStatus::kSending) {
                       EmitJobEvent(*this, owner, kCommunicationProgressEvent, dto::ToJson(p));
                     } else {
                       EmitJobOutcome(*this, owner, "batchID", id, kCommunicationProgressEvent, dto::ToJson(p));
                     }
                   };
                   forward.task_cancel = release;
                   forward.fault_message = "communication: progress forwarder panicked";
                   forward.id_key = "batchID";
                   // Moves the options into the forwarder, so forward must not be read afterwards.
                   // The answer below uses input, which still holds the id and recipients.
                   Forward(forwarders_, std::move(forward));
                   // The total is the number of mapped recipients, not of messages delivered:
                   // three recipients give a total of 3. Delivery results come later, through
                   // events or polling.
                   return base::Json{{"batchId", input.BatchID},
                                     {"status", "accepted"},
                                     {"total", static_cast<int>(input.Recipients.size())}};
                 })),
                 request);
}

base::Result<base::Json> CommunicationController::AbortSend(const base::Request& request) {
  return RunCall(*this, kNoDeadline, deps_.staff_auth,
                 InCommunity<dto::BatchRequest>([this](const base::Context& ctx, const dto::BatchRequest& in, const std::string&) -> base::Result<base::Json> {
                   // Anyone else's batch is left alone and answered as an unknown one.
                   if (deps_.batch_manager) (void)deps_.batch_manager->Abort(JobOwnerFrom(ctx), in.batch_id);
                   // The result of Abort is dropped on purpose, so success means only that the
                   // request was handled. It is also the answer when there is no batch manager.
                   return Success();
                 }),
                 request);
}

base::Result<base::Json> CommunicationController::GetSendProgress(const base::Request& request) {
  return RunCall(*this, kNoDeadline, deps_.staff_auth,
                 InCommunity<dto::BatchRequest>([this](const base::Context& ctx, const dto::BatchRequest& in, const std::string&) -> base::Result<base::Json> {
                   // These defaults are the full answer when there is no batch manager, which
                   // makes that case look the same as an unknown batch. In the pair, first is the
                   // sent count and second the failed count, so {7, 2} reads as 7 sent and 2
                   // failed.
                   std::pair<int, int> stats{0, 0};
                   int unconfirmed = 0;
                   bool completed = false;
                   if (deps_.batch_manager) {
                     // Anyone else's batch reads as an unknown one: 0, 0, not completed.
                     const JobOwner caller = JobOwnerFrom(ctx);
                     stats = deps_.batch_manager->Stats(caller, in.batch_id);
                     unconfirmed = deps_.batch_manager->Unconfirmed(caller, in.batch_id);
                     completed = deps_.batch_manager->IsCompleted(caller, in.batch_id);
                   }
                   return base::Json{{"batchId", in.batch_id},
                                     {"sent", stats.first},
                                     {"failed", stats.second},
                                     {"unconfirmed", unconfirmed},
                                     {"completed", completed}};
                 }),
                 request);
}

// Batches run on detached contexts, so the end of a call or of the shell does not stop them before
// their deadline; this call does. Without a batch manager it does nothing.
void CommunicationController::Shutdown() {
  if (deps_.batch_manager) deps_.batch_manager->Shutdown();
}

shell::BoundObject BindCommunicationController(std::shared_ptr<CommunicationController> controller) {
  shell::BoundObject object("CommunicationController");
  // Each method needs its own line here to be reachable through the bound object. Shutdown is left
  // out because it takes no request and is meant for the stop hook.
  BindRequest(object, controller, "CreateTemplate", &CommunicationController::CreateTemplate);
  BindRequest(object, controller, "GetTemplate", &CommunicationController::GetTemplate);
  BindRequest(object, controller, "ListTemplates", &CommunicationController::ListTemplates);
  BindRequest(object, controller, "UpdateTemplate", &CommunicationController::UpdateTemplate);
  BindRequest(object, controller, "DeleteTemplate", &CommunicationController::DeleteTemplate);
  BindRequest(object, controller, "SeedBuiltInTemplates", &CommunicationController::SeedBuiltInTemplates);
  BindRequest(object, controller, "SendCommunication", &CommunicationController::SendCommunication);
  BindRequest(object, controller, "AbortSend", &CommunicationController::AbortSend);
  BindRequest(object, controller, "GetSendProgress", &CommunicationController::GetSendProgress);
  return object;
}

}  // namespace tolvia::adapters::controller
