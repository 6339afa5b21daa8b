/*
 * Serves the page's calls on App and carries an update from check to restart. A call enters
 * through a lambda made in Bind, which checks the arguments and hands them to an App method; the
 * dialog and the download refuse until Startup has stored the shell context. The update goes in
 * three steps over state guarded by update_mu_: CheckForUpdates stores its answer,
 * StartUpdateDownload copies it into a background task, and ApplyUpdateAndRestart installs the
 * file that task left as "ready". A second lock, mu_, guards the shell context and the verifier.
 */
#include "main/app.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/infrastructure/cognito/credentials_provider.hpp"
#include "internal/infrastructure/cognito/verifier.hpp"
#include "internal/base/log.hpp"
#include "internal/shell/runtime.hpp"
#include "internal/version/version.hpp"

namespace tolvia::main {

TOLVIA_DEFINE_ERROR(ErrAppContextNotInitialized, "app context not initialized")

TOLVIA_DEFINE_ERROR(ErrUpdaterNotInitialized, "updater not initialized")

TOLVIA_DEFINE_ERROR(ErrNoVerifiedUpdate, "no verified update to download")

TOLVIA_DEFINE_ERROR(ErrUpdateDownloadRunning, "an update download is already running")

TOLVIA_DEFINE_ERROR(ErrNoUpdateReady, "no verified update is ready to install")

base::Json DownloadState::ToJson() const {
  return {{"status", status}, {"progress", progress}, {"error", error}, {"installerPath", installer_path}};
}

App::App(Deps deps)
    : creds_provider_(std::move(deps.creds_provider)),
      context_aware_(std::move(deps.context_aware)),
      on_shutdown_(std::move(deps.on_shutdown)),
      time_zone_(std::move(deps.time_zone)),
      updater_(std::move(deps.updater)),
      exit_process_(std::move(deps.exit_process)) {
  // Without a hook the process ends by std::_Exit, which runs no destructors and no atexit
  // handlers: ~App is not reached that way, so ApplyUpdateAndRestart calls Shutdown itself
  // beforehand.
  if (!exit_process_) exit_process_ = [] { std::_Exit(0); };
}

// The lock is released before the wait: the download task takes update_mu_ to store its state, so
// waiting with the lock held would never end. Cancelling comes first, or the wait could last as
// long as the download.
App::~App() {
  base::CancelFunc cancel;
  {
    std::lock_guard lock(update_mu_);
    cancel = cancel_download_;
  }
  if (cancel) cancel();
  downloads_.Wait();
}

void App::SetVerifier(std::shared_ptr<infrastructure::cognito::CognitoVerifier> verifier) {
  std::lock_guard lock(mu_);
  verifier_ = std::move(verifier);
}

// The context is stored before the controllers get it, and mu_ is released before they are called,
// so a SetShellContext that asks App for its context finds one and does not block.
void App::Startup(const base::Context& shell_ctx) {
  {
    std::lock_guard lock(mu_);
    ctx_ = shell_ctx;
  }
  for (const auto& c : context_aware_) {
    if (c) c->SetShellContext(shell_ctx);
  }
}

void App::Shutdown(const base::Context&) {
  {
    std::lock_guard lock(update_mu_);
    if (cancel_download_) cancel_download_();
  }
  // Report generations, bulk settlements and communication batches are
  // cancelled by the hooks their controllers gave (Deps::on_shutdown).
  for (const auto& stop : on_shutdown_) {
    if (stop) stop();
  }
  std::shared_ptr<infrastructure::cognito::CognitoVerifier> verifier;
  {
    std::lock_guard lock(mu_);
    verifier = verifier_;
  }
  if (verifier) verifier->Stop();
}

std::optional<base::Context> App::ShellContext() const {
  std::lock_guard lock(mu_);
  return ctx_;
}

std::string App::GetVersion() const { return version::CurrentVersion(); }

std::string App::GetTimeZone() const { return time_zone_; }

void App::OpenURL(const std::string& url) const {
  auto ctx = ShellContext();
  if (!ctx) return;  // before Startup: nothing
  shell::OpenURL(*ctx, url);
}

base::Result<std::string> App::SelectImportFile() const {
  auto ctx = ShellContext();
  if (!ctx) return base::Fail(ErrAppContextNotInitialized());
  shell::OpenFileDialogOptions options;
  options.title = kImportDialogTitle;
  options.filters.push_back({kImportFilterName, kImportFilterPattern});
  return shell::OpenFileDialog(*ctx, options);
}

base::Status App::RefreshCredentials(const base::Context& ctx, const std::string& id_token) const {
  // Without a provider there is nothing to renew and the call succeeds. With one, the token
  // travels both in the context and as an argument.
  if (!creds_provider_) return base::Ok();
  return creds_provider_->RefreshForSignIn(infrastructure::cognito::WithToken(ctx, id_token), id_token);
}

base::Result<base::Json> App::CheckForUpdates() const {
  if (!updater_) return base::Fail(ErrUpdaterNotInitialized());
  // The check may take its six seconds, so it runs outside update_mu_ and a page polling
  // GetUpdateState is not held up. The answer replaces the previous one whatever it says: a check
  // that finds no update also withdraws an earlier offer.
  auto [ctx, cancel] = base::WithTimeout(base::Background(), std::chrono::seconds(6));
  const auto result = updater_->Check(ctx);
  cancel();
  std::lock_guard lock(update_mu_);
  last_check_ = result;
  return result.ToJson();
}

// The address and digest come from the updater's own last check: what the page
// passes is never downloaded.
base::Status App::StartUpdateDownload(const std::string&, const std::string&) {
  if (!updater_) return base::Fail(ErrUpdaterNotInitialized());
  auto shell_ctx = ShellContext();
  if (!shell_ctx) return base::Fail(ErrAppContextNotInitialized());
  infrastructure::update::UpdateResult update;
  base::Context ctx = base::Background();
  {
    std::lock_guard lock(update_mu_);
    // An offer needs both an address and a digest; one without a digest could not be verified and
    // is refused just like no update.
    if (!last_check_ || !last_check_->update_available || last_check_->download_url.empty() ||
        last_check_->sha256.empty()) {
      return base::Fail(ErrNoVerifiedUpdate());
    }
    // Testing and setting downloading_ under one lock lets just one of two simultaneous calls
    // start a task.
    if (downloading_) return base::Fail(ErrUpdateDownloadRunning());
    update = *last_check_;
    downloading_ = true;
    update_state_ = DownloadState{"downloading", 0, "", ""};
    auto [download_ctx, cancel] = base::WithCancel(base::Background());
    ctx = download_ctx;
    cancel_download_ = cancel;
  }
  // The task holds its own copy of the offer, so a later check does not change a running download.
  // downloading_ is cleared after RunDownload has stored its end state; cleared earlier, the old
  // task could overwrite the state of a new one.
  downloads_.Go([this, ctx, update, shell = *shell_ctx] {
    shell::EmitEvent(shell, "update:status", "downloading");
    RunDownload(ctx, update);
    std::lock_guard lock(update_mu_);
    downloading_ = false;
  });
  return base::Ok();
}

void App::RunDownload(base::Context ctx, infrastructure::update::UpdateResult update) {
  const base::Context shell = ShellContext().value_or(base::Background());
  auto progress = [&](std::int64_t downloaded, std::int64_t total) {
    // Whole percent, rounded down: 512 of 2048 bytes give 51200 / 2048 = 25. A total of 0 gives 0
    // and is not divided by. The event carries the raw counts instead.
    const int percent = total > 0 ? static_cast<int>(downloaded * 100 / total) : 0;
    SetUpdateState(DownloadState{"downloading", percent, "", ""});
    shell::EmitEvent(shell, "update:progress", base::Json{{"downloaded", downloaded}, {"total", total}});
  };
  auto path = updater_->DownloadUpdate(ctx, update.download_url, update.sha256, progress);
  if (!path) {
    base::log::Default()->Error("update download failed", {{"error", path.error()}});
    // The state is stored before its event goes out, here and for "ready", so a page that answers
    // the event with GetUpdateState reads the new state.
    SetUpdateState(DownloadState{"error", 0, path.error().Text(), ""});
    shell::EmitEvent(shell, "update:status", "error");
    shell::EmitEvent(shell, "update:error", path.error().Text());
    return;
  }
  SetUpdateState(DownloadState{"ready", 100, "", *path});
  shell::EmitEvent(shell, "update:status", "ready");
  shell::EmitEvent(shell, "update:path", *path);
}

void App::SetUpdateState(DownloadState state) {
  std::lock_guard lock(update_mu_);
  update_state_ = std::move(state);
}

base::Result<base::Json> App::GetUpdateState() const {
  if (!updater_) return base::Fail(ErrUpdaterNotInitialized());
  std::lock_guard lock(update_mu_);
  return update_state_.ToJson();
}

// Installs only the file of a "ready" state (downloaded and verified by us);
// the page's path is not used.
base::Status App::ApplyUpdateAndRestart(const std::string&) {
  if (!updater_) return base::Fail(ErrUpdaterNotInitialized());
  std::string installer;
  {
    std::lock_guard lock(update_mu_);
    if (update_state_.status != "ready" || update_state_.installer_path.empty()) {
      return base::Fail(ErrNoUpdateReady());
    }
    installer = update_state_.installer_path;
  }
  // The watchdog comes before Shutdown: if it cannot be started, the call returns with the running
  // jobs untouched and the program goes on.
  if (auto spawned = updater_->SpawnWatchdog(installer); !spawned) {
    base::log::Default()->Error("failed to spawn watchdog", {{"error", spawned.error()}});
    return base::Fail(base::Wrap(spawned.error(), "spawn watchdog failed"));
  }
  const auto shell_ctx = ShellContext();
  if (shell_ctx) shell::EmitEvent(*shell_ctx, "update:status", "restarting");
  // Running jobs are cancelled through the stop hook before the process ends.
  Shutdown(shell_ctx.value_or(base::Background()));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  exit_process_();
  return base::Ok();
}

namespace {

base::Result<base::Json> FromStatus(const base::Status& s) {
  if (!s) return base::Fail(s.error());
  return base::Json(nullptr);
}

}  // namespace

// Each lambda holds the shared pointer, so App lives at least as long as the bound object. The
// argument count is checked before the types, and the method's name is passed along to head the
// refusal, as in "App.OpenURL: argument 1 must be a text".
shell::BoundObject App::Bind(const std::shared_ptr<App>& app) {
  using base::Json;
  shell::BoundObject o("App");
  o.Add("GetVersion", [app](const Json& args) -> base::Result<Json> {
    TOLVIA_TRY(shell::ExpectArgCount(args, 0, "App.GetVersion"));
    return Json(app->GetVersion());
  });
  o.Add("GetTimeZone", [app](const Json& args) -> base::Result<Json> {
    TOLVIA_TRY(shell::ExpectArgCount(args, 0, "App.GetTimeZone"));
    return Json(app->GetTimeZone());
  });
  o.Add("OpenURL", [app](const Json& args) -> base::Result<Json> {
    TOLVIA_TRY(shell::ExpectArgCount(args, 1, "App.OpenURL"));
    TOLVIA_TRY_ASSIGN(auto url, shell::StringArg(args, 0, "App.OpenURL"));
    app->OpenURL(url);
    return Json(nullptr);
  });
  o.Add("CheckForUpdates", [app](const Json& args) -> base::Result<Json> {
    TOLVIA_TRY(shell::ExpectArgCount(args, 0, "App.CheckForUpdates"));
    return app->CheckForUpdates();
  });
  o.Add("SelectImportFile", [app](const Json& args) -> base::Result<Json> {
    TOLVIA_TRY(shell::ExpectArgCount(args, 0, "App.SelectImportFile"));
    TOLVIA_TRY_ASSIGN(auto path, app->SelectImportFile());
    return Json(path);
  });
  o.Add("RefreshCredentials", [app](const Json& args) -> base::Result<Json> {
    TOLVIA_TRY(shell::ExpectArgCount(args, 1, "App.RefreshCredentials"));
    TOLVIA_TRY_ASSIGN(auto token, shell::StringArg(args, 0, "App.RefreshCredentials"));
    auto ctx = app->ShellContext();
    return FromStatus(app->RefreshCredentials(ctx ? *ctx : base::Background(), token));
  });
  o.Add("StartUpdateDownload", [app](const Json& args) -> base::Result<Json> {
    TOLVIA_TRY(shell::ExpectArgCount(args, 2, "App.StartUpdateDownload"));
    TOLVIA_TRY_ASSIGN(auto url, shell::StringArg(args, 0, "App.StartUpdateDownload"));
    TOLVIA_TRY_ASSIGN(auto digest, shell::StringArg(args, 1, "App.StartUpdateDownload"));
    return FromStatus(app->StartUpdateDownload(url, digest));
  });
  o.Add("GetUpdateState", [app](const Json& args) -> base::Result<Json> {
    TOLVIA_TRY(shell::ExpectArgCount(args, 0, "App.GetUpdateState"));
    return app->GetUpdateState();
  });
  o.Add("ApplyUpdateAndRestart", [app](const Json& args) -> base::Result<Json> {
    TOLVIA_TRY(shell::ExpectArgCount(args, 1, "App.ApplyUpdateAndRestart"));
    TOLVIA_TRY_ASSIGN(auto path, shell::StringArg(args, 0, "App.ApplyUpdateAndRestart"));
    return FromStatus(app->ApplyUpdateAndRestart(path));
  });
  return o;
}

}  // namespace tolvia::main
