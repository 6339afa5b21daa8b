#pragma once
// CommunicationController: the community's communication templates and the
// sending of communication batches. Template changes and seeding admit
// administrators only; reading, sending, aborting and polling admit
// administrators and treasurers. A batch runs on a context of its own with a
// 120-second deadline (it outlives the call and the shell); its progress
// records are relayed as "communication:progress" events. Aborting and polling
// act only on batches of the caller's community.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "internal/adapters/controller/frame.hpp"
#include "internal/application/communication/send_communication.hpp"
#include "internal/application/communication/template_use_cases.hpp"

namespace tolvia::application::communication {
class BatchManager;
}

namespace tolvia::adapters::controller {

inline constexpr const char* kCommunicationProgressEvent = "communication:progress";
inline constexpr Duration kBatchDeadline = std::chrono::seconds(120);

// "communication use case not configured"
const base::Error& ErrCommunicationNotConfigured();

struct CommunicationControllerDeps {
  application::communication::TemplateUseCases templates;
  std::shared_ptr<application::communication::SendCommunicationUseCase> send;
  std::shared_ptr<application::communication::BatchManager> batch_manager;
  base::HandlerWrapperPtr admin_auth;  // "admin"
  base::HandlerWrapperPtr staff_auth;  // "admin", "treasurer"
  base::log::LoggerPtr logger;         // null: the process's default logger
  Duration batch_deadline = kBatchDeadline;
};

class CommunicationController final : public ShellContextHolder {
 public:
  explicit CommunicationController(CommunicationControllerDeps deps);

  base::Result<base::Json> CreateTemplate(const base::Request& request);
  base::Result<base::Json> GetTemplate(const base::Request& request);
  base::Result<base::Json> ListTemplates(const base::Request& request);
  base::Result<base::Json> UpdateTemplate(const base::Request& request);
  base::Result<base::Json> DeleteTemplate(const base::Request& request);
  base::Result<base::Json> SeedBuiltInTemplates(const base::Request& request);
  // {"batchId": "COMM-<ns>", "status": "accepted", "total": n} at once.
  base::Result<base::Json> SendCommunication(const base::Request& request);
  base::Result<base::Json> AbortSend(const base::Request& request);
  base::Result<base::Json> GetSendProgress(const base::Request& request);
  // Stops every running batch (the stop hook).
  void Shutdown();

  const std::shared_ptr<application::communication::BatchManager>& batch_manager() const {
    return deps_.batch_manager;
  }

 private:
  CommunicationControllerDeps deps_;
  LoggingMiddleware log_;
  TaskGroup forwarders_;
};

std::shared_ptr<CommunicationController> NewCommunicationController(CommunicationControllerDeps deps);

// "COMM-%d" of the current time in nanoseconds; never the same twice in a run
// (two calls in one nanosecond take the next nanosecond).
std::string NewCommunicationBatchID();

// The bound object "CommunicationController".
shell::BoundObject BindCommunicationController(std::shared_ptr<CommunicationController> controller);

}  // namespace tolvia::adapters::controller
