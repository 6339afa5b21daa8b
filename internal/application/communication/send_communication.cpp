#include "internal/application/communication/send_communication.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>

#include "internal/application/communication/batch_manager.hpp"
#include "internal/application/communication/variable_resolver.hpp"
#include "internal/application/ports/sender_registry.hpp"
#include "internal/application/ports/template_renderer.hpp"
#include "internal/base/log.hpp"
#include "internal/base/random.hpp"
#include "internal/domain/repository/communication_template_repository.hpp"

namespace tolvia::application::communication {

namespace {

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
  int total = 0;

  std::mutex mu;  // guards processed and errors
  std::int64_t processed = 0;
  std::vector<SendError> errors;

  std::vector<SendError> Errors() {
    std::lock_guard lock(mu);
    return errors;
  }

  SendProgress Record(const std::string& status) {
    auto [sent, failed] = manager->Stats(batch_id);
    return SendProgress{batch_id, status, sent, failed, total, Errors()};
  }

  // Offered without waiting: a full queue drops the record.
  void Emit(const std::string& status) { (void)progress->TrySend(Record(status)); }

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
    if (tenth) Emit("sending");
  }

  std::int64_t ProcessedCount() {
    std::lock_guard lock(mu);
    return processed;
  }
};

// One recipient, start to end. The caller has checked the batch context.
void Deliver(BatchState& b, ports::TemplateRenderer& renderer, VariableResolver& resolver,
             const SendRecipient& r) {
  if (r.Email.empty()) {
    b.Fail(r, kNoContactEmail);
    b.Processed();
    return;
  }
  std::map<std::string, std::string> values;
  if (!b.names.empty()) {
    auto resolved = resolver.Resolve(b.ctx, b.input.TenantID, r.HouseID, b.input.FreeFormVars, b.names);
    if (!resolved) {
      b.Fail(r, "resolve: " + resolved.error().Text());
      return;
    }
    values = std::move(*resolved);
  } else {
    values = FreeFormValues(b.input.FreeFormVars);
  }
  auto content = renderer.Render(b.ctx, b.body, values);
  if (!content) {
    b.Fail(r, "render: " + content.error().Text());
    return;
  }
  content->subject = RenderSubject(b.subject, values);
  auto sent = b.sender->Send(b.ctx, ports::RecipientData{r.Email, ""}, *content);
  if (!sent) {
    b.Fail(r, "send: " + sent.error().Text());
  } else {
    b.manager->IncrementSent(b.batch_id);
  }
  if (b.ctx.Done()) return;
  b.Processed();
}

void Worker(BatchState& b, ports::TemplateRenderer& renderer, VariableResolver& resolver,
            base::Channel<SendRecipient>& recipients) {
  while (auto r = recipients.Receive()) {
    if (b.ctx.Done()) return;
    // A fault with one recipient is that recipient's failure; the worker goes on.
    try {
      Deliver(b, renderer, resolver, *r);
    } catch (const std::exception& e) {
      b.Fail(*r, std::string("error interno: ") + e.what());
    } catch (...) {
      b.Fail(*r, "error interno: unknown fault");
    }
  }
}

void RunBatch(const std::shared_ptr<BatchState>& b, const SendCommunicationDeps& deps, int worker_count,
              const base::CancelFunc& cancel) {
  std::jthread ticker;
  try {
    b->subject = b->input.Subject;
    b->body = b->input.BodyMD;
    if (!b->input.TemplateID.empty()) {
      base::Error load_error;
      if (!deps.template_repo) {
        load_error = base::Error::New("template repository not configured");
      } else {
        auto tmpl = deps.template_repo->GetByID(b->ctx, b->input.TenantID, b->input.TemplateID);
        if (!tmpl) {
          load_error = tmpl.error();
        } else if (!*tmpl) {
          load_error = base::Error::New("template not found");
        } else {
          b->subject = (*tmpl)->SubjectRaw();
          b->body = (*tmpl)->BodyRaw();
        }
      }
      if (load_error) {
        (void)b->progress->Send(b->ctx, SendProgress{b->batch_id, "failed", 0, b->total, b->total,
                                                     {SendError{0, "ALL", "load template: " + load_error.Text()}}});
        b->progress->Close();
        b->manager->Remove(b->batch_id);
        cancel();
        return;
      }
    }
    b->names = ExtractPlaceholders({b->subject, b->body});

    // Recipients without an address or a name are completed from their residence.
    std::vector<SendRecipient> prepared = b->input.Recipients;
    for (auto& r : prepared) {
      if (!r.Email.empty() && !r.OwnerName.empty()) continue;
      if (!deps.resolver) continue;
      auto found = deps.resolver->Resolve(b->ctx, b->input.TenantID, r.HouseID, {}, {"ownerName", "email"});
      if (!found) continue;
      if (r.OwnerName.empty()) {
        if (auto it = found->find("{{ownerName}}"); it != found->end()) r.OwnerName = it->second;
      }
      if (r.Email.empty()) {
        if (auto it = found->find("{{email}}"); it != found->end()) r.Email = it->second;
      }
    }

    (void)b->progress->Send(b->ctx, SendProgress{b->batch_id, "accepted", 0, 0, b->total, {}});

    auto queue = std::make_shared<base::Channel<SendRecipient>>(prepared.size());
    for (auto& r : prepared) (void)queue->TrySend(std::move(r));
    queue->Close();

    {
      std::vector<std::jthread> workers;
      workers.reserve(static_cast<std::size_t>(worker_count));
      for (int i = 0; i < worker_count; ++i) {
        workers.emplace_back([b, renderer = deps.renderer, resolver = deps.resolver, queue] {
          try {
            Worker(*b, *renderer, *resolver, *queue);
          } catch (...) {
            // Worker already turns every fault into a failure; nothing escapes a thread.
          }
        });
      }
      ticker = std::jthread([b, tick = deps.tick](std::stop_token stop) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        for (;;) {
          cv.wait_for(lock, stop, tick, [] { return false; });
          if (stop.stop_requested()) return;
          try {
            if (b->ProcessedCount() > 0) b->Emit("sending");
          } catch (...) {
            // A record that cannot be built is a record dropped.
          }
        }
      });
    }  // every worker has ended here
    ticker.request_stop();
    ticker = std::jthread();

    b->manager->MarkCompleted(b->batch_id);
    const std::string status = b->ctx.Done() ? "aborted" : "completed";
    b->Emit(status);
  } catch (const std::exception& e) {
    ticker.request_stop();
    base::log::Default()->Error("send batch panicked", {{"panic", e.what()}, {"batchID", b->batch_id}});
    (void)b->progress->Send(b->ctx, SendProgress{b->batch_id, "failed", 0, 0, b->total,
                                                 {SendError{0, "ALL", std::string("error interno: ") + e.what()}}});
  } catch (...) {
    ticker.request_stop();
    base::log::Default()->Error("send batch panicked", {{"panic", "unknown fault"}, {"batchID", b->batch_id}});
    (void)b->progress->Send(b->ctx, SendProgress{b->batch_id, "failed", 0, 0, b->total,
                                                 {SendError{0, "ALL", "error interno: unknown fault"}}});
  }
  if (ticker.joinable()) ticker = std::jthread();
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
  if (!deps_.registry) {
    return base::Fail(base::Wrap(base::Error::New("no sender registered for channel: " + input.Channel),
                                 "send communication"));
  }
  auto sender = deps_.registry->Get(input.Channel);
  if (!sender) return base::Fail(base::Wrap(sender.error(), "send communication"));
  if (input.Recipients.empty()) return base::Fail("send communication: at least one recipient is required");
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
  deps_.manager->Register(batch_id, input.TenantID, cancel);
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
