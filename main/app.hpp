#pragma once
// App: the first bound object and the holder of everything behind the window.
// The shell calls Startup when the window has opened and Shutdown when it
// closes; its bound methods take plain values and pass no access wrapper.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/adapters/controller/frame.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/json.hpp"
#include "internal/base/thread_group.hpp"
#include "internal/infrastructure/update/updater.hpp"
#include "internal/shell/bindings.hpp"

namespace tolvia::infrastructure::cognito {
class CognitoVerifier;
class DynamicCredentialsProvider;
}  // namespace tolvia::infrastructure::cognito

namespace tolvia::main {

// The dialog of SelectImportFile.
inline constexpr const char* kImportDialogTitle = "Seleccionar Plantilla de Importación";
inline constexpr const char* kImportFilterName = "Archivos de Excel (*.xlsx)";
inline constexpr const char* kImportFilterPattern = "*.xlsx";

const base::Error& ErrAppContextNotInitialized();  // "app context not initialized"
const base::Error& ErrUpdaterNotInitialized();     // "updater not initialized"
const base::Error& ErrNoVerifiedUpdate();          // "no verified update to download"
const base::Error& ErrUpdateDownloadRunning();     // "an update download is already running"
const base::Error& ErrNoUpdateReady();             // "no verified update is ready to install"

// The update-download state: "idle", "downloading", "error" or "ready".
struct DownloadState {
  std::string status = "idle";
  int progress = 0;
  std::string error;
  std::string installer_path;
  base::Json ToJson() const;
};

class App {
 public:
  struct Deps {
    // The cloud credentials provider, or none (no identity pool configured).
    std::shared_ptr<infrastructure::cognito::DynamicCredentialsProvider> creds_provider;
    // The controllers that receive the shell context, in the start hook's order:
    // AuthController, ChargeController, CommunicationController,
    // CommunityController, InvitationController, DashboardController,
    // FinanceController, NotificationController, PaymentController,
    // ResidenceController, StaffController, TenantController, ReportController,
    // SettlementController. Absent ones are simply not listed.
    std::vector<std::shared_ptr<adapters::controller::ContextAware>> context_aware;
    // Run by Shutdown in order, before the key-set refresh stops (report
    // generations, bulk settlements, communication batches); none is waited for.
    std::vector<std::function<void()>> on_shutdown;
    // The self-updater, or none (then the update methods answer "updater not initialized").
    std::shared_ptr<infrastructure::update::Updater> updater;
    // Ends the process after an update hand-off (tests record it instead).
    std::function<void()> exit_process;
    // The name of the zone the program's clock reads ("America/Panama"), which the
    // interface takes for its "today"; empty when unknown.
    std::string time_zone;
  };

  explicit App(Deps deps);
  ~App();

  // Step 18 of the composition: the verifier whose key-set refresh Shutdown stops.
  void SetVerifier(std::shared_ptr<infrastructure::cognito::CognitoVerifier> verifier);

  // Hooks (called by the shell, not bound).
  void Startup(const base::Context& shell_ctx);
  void Shutdown(const base::Context& shell_ctx);

  // Bound methods.
  std::string GetVersion() const;
  std::string GetTimeZone() const;
  void OpenURL(const std::string& url) const;
  base::Result<std::string> SelectImportFile() const;
  base::Status RefreshCredentials(const base::Context& ctx, const std::string& id_token) const;
  base::Result<base::Json> CheckForUpdates() const;
  base::Status StartUpdateDownload(const std::string& url, const std::string& sha256);
  base::Result<base::Json> GetUpdateState() const;
  base::Status ApplyUpdateAndRestart(const std::string& installer_path);

  // The stored shell context, or nullopt before Startup.
  std::optional<base::Context> ShellContext() const;

  // The bound object "App" with its methods.
  static shell::BoundObject Bind(const std::shared_ptr<App>& app);

 private:
  mutable std::mutex mu_;
  std::optional<base::Context> ctx_;
  std::shared_ptr<infrastructure::cognito::DynamicCredentialsProvider> creds_provider_;
  std::shared_ptr<infrastructure::cognito::CognitoVerifier> verifier_;
  std::vector<std::shared_ptr<adapters::controller::ContextAware>> context_aware_;
  std::vector<std::function<void()>> on_shutdown_;
  const std::string time_zone_;

  // The update: the last check's answer, the download state, one download task.
  void RunDownload(base::Context ctx, infrastructure::update::UpdateResult update);
  void SetUpdateState(DownloadState state);
  std::shared_ptr<infrastructure::update::Updater> updater_;
  std::function<void()> exit_process_;
  mutable std::mutex update_mu_;
  mutable std::optional<infrastructure::update::UpdateResult> last_check_;
  DownloadState update_state_;
  bool downloading_ = false;
  base::CancelFunc cancel_download_;
  base::ThreadGroup downloads_{"update download failed"};  // last: joined first
};

}  // namespace tolvia::main
