#include "internal/application/communication/send_communication.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <optional>
#include <utility>

#include "internal/application/communication/batch_manager.hpp"
#include "internal/application/communication/variable_resolver.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/application/ports/sender_registry.hpp"
#include "internal/application/ports/template_renderer.hpp"
#include "internal/base/log.hpp"
#include "internal/base/random.hpp"
#include "internal/domain/repository/communication_template_repository.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::application::communication {

namespace {

// The fault being handled, as its own text ("unknown fault" when it has none).
// Called only from inside a catch block.
std::string CurrentFault() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown fault";
  }
}

// The failure text of a fault being handled: "error interno: <fault>".
std::string InternalFault() { return "error interno: " + CurrentFault(); }

// One recipient's values, or the whole text of the failure that kept them from
// being read.
struct Resolved {
  std::optional<ValueMap> values;
  std::string failure;
};

// What one running batch shares between its task, workers and ticker.
struct BatchState {
  std::string batch_id;
  SendCommInput input;
  base::Context ctx;
  std::shared_ptr<ports::Sender> sender;
  std::shared_ptr<ProgressQueue> progress;
  std::shared_ptr<BatchManager> manager;
  std::string subject;
  std::string body;
  std::vector<std::string> names;
  // The recipients in request order, completed from their residences, and
  // what their placeholders resolved to (set, when the texts have names, for
  // every recipient with an address), both fixed before the workers start.
  std::vector<SendRecipient> recipients;
  std::vector<Resolved> resolved;
  int total = 0;
  // Messages a worker hands to the sender at once: kSendBatchSize, or less
  // when the workers' shares are smaller, so that every worker has work.
  std::size_t group_size = kSendBatchSize;

  std::mutex mu;  // guards processed and errors
  std::int64_t processed = 0;
  std::vector<SendError> errors;

  std::vector<SendError> Errors() {
    std::lock_guard lock(mu);
    return errors;
  }

  SendProgress Record(SendStatus status) {
    auto [sent, failed] = manager->Stats(batch_id);
    SendProgress p{batch_id, status, sent, failed, total, Errors()};
    p.unconfirmed = manager->Unconfirmed(batch_id);
    return p;
  }

  // Offered without waiting: a full queue drops the record.
  void Emit(SendStatus status) { (void)progress->TrySend(Record(status)); }

  // The single record of a batch that could not run, `failed` of its
  // recipients counted as failed; waits for room in the queue.
  void EmitFailed(int failed, std::string text) {
    (void)progress->Send(ctx, SendProgress{batch_id, SendStatus::kFailed, 0, failed, total,
                                           {SendError::OfWholeBatch(std::move(text))}});
  }

  void Fail(const SendRecipient& r, std::string text) {
    {
      std::lock_guard lock(mu);
      errors.push_back(SendError{r.Index, r.HouseID, std::move(text)});
    }
    manager->IncrementFailed(batch_id);
  }

  // One more recipient processed; every tenth brings a "sending" record.
  void Processed() {
    bool tenth = false;
    {
      std::lock_guard lock(mu);
      ++processed;
      tenth = processed % 10 == 0;
    }
    if (tenth) Emit(SendStatus::kSending);
  }

  std::int64_t ProcessedCount() {
    std::lock_guard lock(mu);
    return processed;
  }
};

// One recipient taken by a worker: its message, ready to be handed to the
// sender, or the failure that came before sending.
struct Slot {
  SendRecipient recipient;
  std::optional<ports::SendBatchEntry> entry;
  std::string failure;
  bool counts_as_processed = false;  // a failure that still counts as processed
};

// Renders the message of the recipient at `at` from its resolved values. The
// caller has checked the batch context.
Slot Prepare(BatchState& b, ports::TemplateRenderer& renderer, std::size_t at) {
  const SendRecipient& r = b.recipients[at];
  Slot slot{r, std::nullopt, {}, false};
  if (r.Email.empty()) {
    slot.failure = kNoContactEmail;
    slot.counts_as_processed = true;
    return slot;
  }
  ValueMap values;
  if (!b.names.empty()) {
    const Resolved& resolved = b.resolved.at(at);
    if (!resolved.values) {
      slot.failure = resolved.failure;
      return slot;
    }
    values = *resolved.values;
  } else {
    values = FreeFormValues(b.input.FreeFormVars);
  }
  auto content = renderer.Render(b.ctx, b.body, values);
  if (!content) {
    slot.failure = "render: " + content.error().Text();
    return slot;
  }
  content->subject = RenderSubject(b.subject, values);
  slot.entry = ports::SendBatchEntry{ports::RecipientData{r.Email, ""}, std::move(*content)};
  return slot;
}

// Hands the slots' messages to the sender together and settles every slot in
// order: each outcome is its recipient's, and every message the queue took
// counts as sent, also when the batch ended meanwhile. A message counts as
// failed only when it was refused or never left; one whose answer was lost
// counts as unconfirmed (logged with its house), neither sent nor failed, and
// is not handed over again. When the sender stopped early (the batch ended),
// only the messages handed over count: the group's other recipients count
// neither as sent nor as failed, like recipients never taken.
void SendReady(BatchState& b, std::vector<Slot>& slots) {
  if (slots.empty()) return;
  std::vector<ports::SendBatchEntry> entries;
  for (const auto& slot : slots) {
    if (slot.entry) entries.push_back(*slot.entry);
  }
  std::vector<base::Status> sent;
  if (!entries.empty()) {
    try {
      sent = b.sender->SendEach(b.ctx, entries);
    } catch (...) {
      sent.assign(entries.size(), base::Fail(InternalFault()));
    }
  }
  const bool ended = b.ctx.Done();
  const bool whole = sent.size() >= entries.size();
  std::vector<std::string> unconfirmed_houses;
  std::string unconfirmed_reason;
  std::size_t m = 0;  // the next message's position among `entries`
  for (const Slot& slot : slots) {
    if (!slot.entry) {
      if (!whole) continue;
      b.Fail(slot.recipient, slot.failure);
      if (slot.counts_as_processed) b.Processed();
      continue;
    }
    if (m >= sent.size()) continue;
    const base::Status& outcome = sent[m++];
    if (outcome) {
      b.manager->IncrementSent(b.batch_id);
    } else if (domain::repository::FateOf(outcome.error()) == domain::repository::WriteFate::kUnknown) {
      // Handed over, answer lost: the queue may hold it or not.
      b.manager->IncrementUnconfirmed(b.batch_id);
      unconfirmed_houses.push_back(slot.recipient.HouseID);
      if (unconfirmed_reason.empty()) unconfirmed_reason = outcome.error().Text();
    } else {
      const base::Error& err = outcome.error();
      b.Fail(slot.recipient, base::As<ports::SendFault>(err) ? err.Text() : "send: " + err.Text());
    }
    if (!ended) b.Processed();
  }
  slots.clear();
  if (!unconfirmed_houses.empty()) {
    std::string houses;
    for (const auto& h : unconfirmed_houses) houses += (houses.empty() ? "" : ",") + h;
    base::log::Default()->Warn("communication messages unconfirmed",
                               {{"batchID", b.batch_id},
                                {"houses", houses},
                                {"count", static_cast<int>(unconfirmed_houses.size())},
                                {"error", unconfirmed_reason}});
  }
}

// Takes recipients until the queue is empty and hands their messages to the
// sender in groups of the batch's group size. Once the batch has ended, nothing more
// is taken or sent.
void Worker(BatchState& b, ports::TemplateRenderer& renderer, base::Channel<std::size_t>& positions) {
  std::vector<Slot> slots;
  std::size_t messages = 0;
  while (auto at = positions.Receive()) {
    if (b.ctx.Done()) return;
    // A fault with one recipient is that recipient's failure; the worker goes on.
    try {
      slots.push_back(Prepare(b, renderer, *at));
    } catch (...) {
      slots.push_back(Slot{b.recipients[*at], std::nullopt, InternalFault(), false});
    }
    if (slots.back().entry) ++messages;
    if (messages >= b.group_size) {
      SendReady(b, slots);
      messages = 0;
    }
  }
  if (!b.ctx.Done()) SendReady(b, slots);
}

// The positions and houses of the recipients that `wanted` picks, in order.
template <typename Pick>
std::pair<std::vector<std::size_t>, std::vector<std::string>> HousesOf(const std::vector<SendRecipient>& recipients,
                                                                       Pick wanted) {
  std::pair<std::vector<std::size_t>, std::vector<std::string>> out;
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    if (!wanted(recipients[i])) continue;
    out.first.push_back(i);
    out.second.push_back(recipients[i].HouseID);
  }
  return out;
}

// Fills in, from the residences, the address and name of every recipient
// given without them; a house that cannot be read stays as given.
void CompleteRecipients(BatchState& b, VariableResolver& resolver) {
  auto [incomplete, houses] =
      HousesOf(b.recipients, [](const SendRecipient& r) { return r.Email.empty() || r.OwnerName.empty(); });
  if (houses.empty()) return;
  std::vector<base::Result<ValueMap>> found;
  try {
    found = resolver.ResolveMany(b.ctx, b.input.TenantID, houses, {}, {"ownerName", "email"});
  } catch (...) {
    return;  // as when the houses cannot be read
  }
  for (std::size_t k = 0; k < incomplete.size() && k < found.size(); ++k) {
    if (!found[k]) continue;
    SendRecipient& r = b.recipients[incomplete[k]];
    if (r.OwnerName.empty()) {
      if (auto it = found[k]->find("{{ownerName}}"); it != found[k]->end()) r.OwnerName = it->second;
    }
    if (r.Email.empty()) {
      if (auto it = found[k]->find("{{email}}"); it != found[k]->end()) r.Email = it->second;
    }
  }
}

// Resolves the placeholders of every recipient with an address in one pass
// over the store; a fault is the failure of each of them.
void ResolveRecipients(BatchState& b, VariableResolver& resolver) {
  auto [addressed, houses] = HousesOf(b.recipients, [](const SendRecipient& r) { return !r.Email.empty(); });
  b.resolved.assign(b.recipients.size(), Resolved{});
  std::string fault;
  std::vector<base::Result<ValueMap>> found;
  try {
    found = resolver.ResolveMany(b.ctx, b.input.TenantID, houses, b.input.FreeFormVars, b.names);
    if (found.size() != houses.size()) fault = "error interno: resolution answered another number of houses";
  } catch (...) {
    fault = InternalFault();
  }
  for (std::size_t k = 0; k < addressed.size(); ++k) {
    Resolved& slot = b.resolved[addressed[k]];
    if (!fault.empty()) {
      slot.failure = fault;
    } else if (!found[k]) {
      slot.failure = "resolve: " + found[k].error().Text();
    } else {
      slot.values = std::move(*found[k]);
    }
  }
}

// The batch's summary line. Messages whose queue answer was lost are counted
// apart as unconfirmed; the line is at warning level when there are any.
void LogSummary(BatchState& b, SendStatus status) {
  auto [sent, failed] = b.manager->Stats(b.batch_id);
  const int unconfirmed = b.manager->Unconfirmed(b.batch_id);
  std::vector<base::log::Field> fields{{"batchID", b.batch_id}, {"status", SendStatusText(status)}, {"sent", sent},
                                       {"failed", failed},      {"total", b.total}, {"unconfirmed", unconfirmed}};
  if (unconfirmed > 0) {
    base::log::Default()->Warn("communication batch finished", std::move(fields));
  } else {
    base::log::Default()->Info("communication batch finished", std::move(fields));
  }
}

// The subject and body to send: the request's, or the stored template's when
// it names one. An error when that template cannot be read.
base::Status LoadTexts(BatchState& b, domain::repository::CommunicationTemplateRepository* templates) {
  b.subject = b.input.Subject;
  b.body = b.input.BodyMD;
  if (b.input.TemplateID.empty()) return base::Ok();
  if (!templates) return base::Fail("template repository not configured");
  auto tmpl = templates->GetByID(b.ctx, b.input.TenantID, b.input.TemplateID);
  if (!tmpl) return base::Fail(tmpl.error());
  if (!*tmpl) return base::Fail("template not found");
  b.subject = (*tmpl)->SubjectRaw();
  b.body = (*tmpl)->BodyRaw();
  return base::Ok();
}

// Prepares the batch once its texts are known: the recipients completed from
// their residences (read together), the "accepted" record, then every
// recipient's placeholders resolved.
void PrepareRecipients(BatchState& b, VariableResolver& resolver) {
  b.names = ExtractPlaceholders({b.subject, b.body});
  b.recipients = b.input.Recipients;
  CompleteRecipients(b, resolver);
  (void)b.progress->Send(b.ctx, SendProgress{b.batch_id, SendStatus::kAccepted, 0, 0, b.total, {}});
  if (!b.names.empty()) ResolveRecipients(b, resolver);
}

// While the workers run: a "sending" record every `tick` once a recipient has
// been processed, until stopped.
std::jthread StartTicker(const std::shared_ptr<BatchState>& b, std::chrono::steady_clock::duration tick) {
  return std::jthread([b, tick](std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    for (;;) {
      cv.wait_for(lock, stop, tick, [] { return false; });
      if (stop.stop_requested()) return;
      try {
        if (b->ProcessedCount() > 0) b->Emit(SendStatus::kSending);
      } catch (...) {
        // A record that cannot be built is a record dropped.
      }
    }
  });
}

// Sends every recipient's message with `worker_count` workers sharing the
// recipients, and returns once every worker has ended.
void SendAll(const std::shared_ptr<BatchState>& b, const SendCommunicationDeps& deps, int worker_count) {
  auto positions = std::make_shared<base::Channel<std::size_t>>(b->recipients.size());
  for (std::size_t i = 0; i < b->recipients.size(); ++i) (void)positions->TrySend(i);
  positions->Close();

  std::jthread ticker;  // stopped and joined last, after the workers
  std::vector<std::jthread> workers;
  workers.reserve(static_cast<std::size_t>(worker_count));
  for (int i = 0; i < worker_count; ++i) {
    workers.emplace_back([b, renderer = deps.renderer, positions] {
      try {
        Worker(*b, *renderer, *positions);
      } catch (...) {
        // Worker already turns every fault into a failure; nothing escapes a thread.
      }
    });
  }
  ticker = StartTicker(b, deps.tick);
  workers.clear();  // joins every worker
}

// The batch has run: its final record ("aborted" when it was ended, else
// "completed") and its summary line.
void FinishBatch(BatchState& b) {
  b.manager->MarkCompleted(b.batch_id);
  const SendStatus status = b.ctx.Done() ? SendStatus::kAborted : SendStatus::kCompleted;
  b.Emit(status);
  LogSummary(b, status);
}

// The batch from start to end: prepare, send, finish. A template that cannot
// be read fails every recipient; a fault anywhere is a "failed" record. The
// queue is closed and the batch forgotten in every case.
void RunBatch(const std::shared_ptr<BatchState>& b, const SendCommunicationDeps& deps, int worker_count,
              const base::CancelFunc& cancel) {
  try {
    if (auto loaded = LoadTexts(*b, deps.template_repo.get()); !loaded) {
      b->EmitFailed(b->total, "load template: " + loaded.error().Text());
    } else {
      PrepareRecipients(*b, *deps.resolver);
      SendAll(b, deps, worker_count);
      FinishBatch(*b);
    }
  } catch (...) {
    const std::string fault = CurrentFault();
    base::log::Default()->Error("send batch panicked", {{"panic", fault}, {"batchID", b->batch_id}});
    b->EmitFailed(0, "error interno: " + fault);
  }
  b->progress->Close();
  b->manager->Remove(b->batch_id);
  cancel();
}

}  // namespace

std::string RenderSubject(const std::string& subject, const std::map<std::string, std::string>& values) {
  if (values.empty()) return subject;
  std::string out;
  out.reserve(subject.size());
  std::size_t i = 0;
  while (i < subject.size()) {
    const std::pair<const std::string, std::string>* match = nullptr;
    for (const auto& entry : values) {
      if (!entry.first.empty() && subject.compare(i, entry.first.size(), entry.first) == 0 &&
          (!match || entry.first.size() > match->first.size())) {
        match = &entry;
      }
    }
    if (match) {
      out += match->second;
      i += match->first.size();
    } else {
      out += subject[i++];
    }
  }
  return out;
}

std::string_view SendStatusText(SendStatus status) {
  switch (status) {
    case SendStatus::kAccepted: return "accepted";
    case SendStatus::kSending: return "sending";
    case SendStatus::kCompleted: return "completed";
    case SendStatus::kAborted: return "aborted";
    case SendStatus::kFailed: return "failed";
  }
  return "failed";
}

base::Result<std::string> NewSendBatchID() {
  auto bytes = base::RandomBytes(8);
  if (!bytes) return base::Fail(base::Wrap(bytes.error(), "generate batch id"));
  return base::HexEncode(*bytes);
}

SendCommunication::SendCommunication(SendCommunicationDeps deps) : deps_(std::move(deps)) {}

SendCommunication::~SendCommunication() {
  std::vector<Running> running;
  {
    std::lock_guard lock(mu_);
    running.swap(running_);
  }
  for (auto& r : running) r.cancel();
  running.clear();  // joins
}

std::shared_ptr<SendCommunication> NewSendCommunication(SendCommunicationDeps deps) {
  return std::make_shared<SendCommunication>(std::move(deps));
}

base::Result<std::shared_ptr<ProgressQueue>> SendCommunication::Execute(const base::Context& ctx,
                                                                        const SendCommInput& input) {
  // A channel the program does not send on is the request's fault; the e-mail
  // channel without its sender (no queue configured) is the program's.
  auto no_sender = [&](const base::Error& err) {
    if (input.Channel == ports::kEmailChannel) return base::Wrap(err, "send communication");
    return base::WrapAs(err, base::Invalid("channel"), "send communication");
  };
  if (!deps_.registry) {
    return base::Fail(no_sender(base::Error::New("no sender registered for channel: " + input.Channel)));
  }
  auto sender = deps_.registry->Get(input.Channel);
  if (!sender) return base::Fail(no_sender(sender.error()));
  if (input.Recipients.empty()) return base::Fail(base::Invalid("recipients"), "send communication: at least one recipient is required");
  if (!deps_.renderer || !deps_.manager || !deps_.resolver) {
    return base::Fail("send communication: batch sending not configured");
  }
  std::string batch_id = input.BatchID;
  if (batch_id.empty()) {
    auto id = NewSendBatchID();
    if (!id) return base::Fail(base::Wrap(id.error(), "send communication"));
    batch_id = std::move(*id);
  }

  auto [batch_ctx, cancel] = base::WithCancel(ctx);
  deps_.manager->Register(batch_id, ports::JobOwner{input.TenantID, input.CreatedBy, {}}, cancel);
  auto progress = std::make_shared<ProgressQueue>(kProgressQueueSize);

  int workers = input.WorkerCount > 0 ? input.WorkerCount : kDefaultWorkerCount;
  workers = std::min<int>(workers, static_cast<int>(input.Recipients.size()));

  auto state = std::make_shared<BatchState>();
  state->batch_id = batch_id;
  state->input = input;
  state->ctx = batch_ctx;
  state->sender = *sender;
  state->progress = progress;
  state->manager = deps_.manager;
  state->total = static_cast<int>(input.Recipients.size());
  state->group_size = std::clamp<std::size_t>(input.Recipients.size() / static_cast<std::size_t>(workers), 1,
                                              kSendBatchSize);

  std::lock_guard lock(mu_);
  // Threads of batches that have ended are joined here, so none piles up.
  std::erase_if(running_, [](const Running& r) { return *r.done; });
  auto done = std::make_shared<bool>(false);
  Running run;
  run.done = done;
  run.cancel = cancel;
  run.thread = std::jthread([this, state, workers, cancel = cancel, done] {
    try {
      RunBatch(state, deps_, workers, cancel);
    } catch (...) {
      // RunBatch reports its own faults on the queue; nothing may leave the thread.
      cancel();
    }
    std::lock_guard l(mu_);
    *done = true;
  });
  running_.push_back(std::move(run));
  return progress;
}

}  // namespace tolvia::application::communication
