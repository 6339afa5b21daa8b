#pragma once
// SendCommunication: one communication (a subject and a Markdown body with
// placeholders, typed or taken from a stored template) sent by e-mail to many
// houses of the active community, one e-mail per house with that house's
// values. Execute checks the request, registers the batch, starts it in the
// background and answers at once the queue of progress records: "accepted",
// any number of "sending" (every two seconds and at every tenth recipient),
// then "completed" or "aborted" (or a single "failed"). The queue is closed
// after the last record. A message counts as sent only when the queue said it
// took it; one whose answer was lost counts as unconfirmed and is not sent
// again.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/base/channel.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::application::ports {
class SenderRegistry;
class TemplateRenderer;
}  // namespace tolvia::application::ports
namespace tolvia::domain::repository {
class CommunicationTemplateRepository;
}

namespace tolvia::application::communication {

class BatchManager;
class VariableResolver;

struct SendRecipient {
  int Index = 0;  // position in the request, from 0
  std::string HouseID;
  std::string Email;
  std::string OwnerName;
};

// The house a failure of the whole batch is reported under.
inline constexpr const char* kWholeBatch = "ALL";

struct SendError {
  int index = 0;        // the recipient's Index; 0 for a failure of the whole batch
  std::string houseId;  // kWholeBatch for a failure of the whole batch
  std::string error;

  static SendError OfWholeBatch(std::string error) { return SendError{0, kWholeBatch, std::move(error)}; }
};

// Where a batch stands: accepted, then any number of sending, then completed
// or aborted; failed alone when the batch could not run.
enum class SendStatus { kAccepted, kSending, kCompleted, kAborted, kFailed };

// The status as the interface and the log know it: "accepted", "sending",
// "completed", "aborted", "failed".
std::string_view SendStatusText(SendStatus status);

struct SendProgress {
  std::string batchId;
  SendStatus status = SendStatus::kAccepted;
  int sent = 0;    // taken by the queue, as it answered
  int failed = 0;  // refused, or never handed over
  int total = 0;
  std::vector<SendError> errors;
  // Handed over, but the queue's answer was lost: the owner may or may not get
  // the message. Neither sent nor failed, and never handed over again.
  int unconfirmed = 0;
};

using ProgressQueue = base::Channel<SendProgress>;

struct SendCommInput {
  std::string BatchID;  // empty: a random one
  std::string TenantID;
  std::string CreatedBy;  // the staff member who sends it: the batch answers to them only
  std::string Channel;
  std::string Subject;
  std::string BodyMD;
  std::string TemplateID;  // when set, the stored template's subject and body are sent
  std::map<std::string, std::string> FreeFormVars;
  std::vector<SendRecipient> Recipients;
  int WorkerCount = 0;  // 0 or less: 5
};

inline constexpr std::size_t kProgressQueueSize = 100;
inline constexpr int kDefaultWorkerCount = 5;
// The most messages a worker hands to the sender at once (the queue's batch
// size); fewer when a worker's share of the recipients is smaller.
inline constexpr std::size_t kSendBatchSize = 10;

// The texts of the per-recipient failures.
inline constexpr const char* kNoContactEmail = "no contact email for residence";

class SendCommunicationUseCase {
 public:
  virtual ~SendCommunicationUseCase() = default;
  virtual base::Result<std::shared_ptr<ProgressQueue>> Execute(const base::Context& ctx,
                                                               const SendCommInput& input) = 0;
};

struct SendCommunicationDeps {
  std::shared_ptr<ports::SenderRegistry> registry;
  std::shared_ptr<ports::TemplateRenderer> renderer;
  std::shared_ptr<BatchManager> manager;
  std::shared_ptr<VariableResolver> resolver;
  std::shared_ptr<domain::repository::CommunicationTemplateRepository> template_repo;
  // Between two "sending" records of the ticker; two seconds unless a test says otherwise.
  std::chrono::steady_clock::duration tick = std::chrono::seconds(2);
};

class SendCommunication final : public SendCommunicationUseCase {
 public:
  explicit SendCommunication(SendCommunicationDeps deps);
  // Cancels the batches still running and waits for their tasks.
  ~SendCommunication() override;

  base::Result<std::shared_ptr<ProgressQueue>> Execute(const base::Context& ctx,
                                                       const SendCommInput& input) override;

 private:
  struct Running {
    std::shared_ptr<bool> done;  // guarded by mu_
    base::CancelFunc cancel;
    std::jthread thread;
  };

  SendCommunicationDeps deps_;
  std::mutex mu_;
  std::vector<Running> running_;
};

std::shared_ptr<SendCommunication> NewSendCommunication(SendCommunicationDeps deps);

// The subject with every placeholder key replaced by its value as it stands
// (a subject is plain text, nothing is escaped). One pass: a value is never
// scanned for further keys.
std::string RenderSubject(const std::string& subject, const std::map<std::string, std::string>& values);

// 8 random bytes as 16 lower-case hexadecimal digits ("generate batch id: %w").
base::Result<std::string> NewSendBatchID();

}  // namespace tolvia::application::communication
