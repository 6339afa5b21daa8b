#include "main/app.hpp"

#include <utility>

#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/infrastructure/cognito/credentials_provider.hpp"
#include "internal/infrastructure/cognito/verifier.hpp"
#include "internal/shell/runtime.hpp"
#include "internal/version/version.hpp"

namespace tolvia::main {

TOLVIA_DEFINE_ERROR(ErrAppContextNotInitialized, "app context not initialized")

TOLVIA_DEFINE_ERROR(ErrUpdaterNotInitialized, "updater not initialized")

App::App(Deps deps)
    : creds_provider_(std::move(deps.creds_provider)),
      context_aware_(std::move(deps.context_aware)),
      on_shutdown_(std::move(deps.on_shutdown)) {}

void App::SetVerifier(std::shared_ptr<infrastructure::cognito::CognitoVerifier> verifier) {
  std::lock_guard lock(mu_);
  verifier_ = std::move(verifier);
}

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
  if (!creds_provider_) return base::Ok();
  return creds_provider_->RefreshForSignIn(infrastructure::cognito::WithToken(ctx, id_token), id_token);
}

// The update methods are bound now; they need the updater, which is not built yet.
base::Result<base::Json> App::CheckForUpdates() const { return base::Fail(ErrUpdaterNotInitialized()); }

base::Status App::StartUpdateDownload(const std::string&, const std::string&) {
  return base::Fail(ErrUpdaterNotInitialized());
}

base::Result<base::Json> App::GetUpdateState() const { return base::Fail(ErrUpdaterNotInitialized()); }

base::Status App::ApplyUpdateAndRestart(const std::string&) { return base::Fail(ErrUpdaterNotInitialized()); }

namespace {

base::Result<base::Json> FromStatus(const base::Status& s) {
  if (!s) return base::Fail(s.error());
  return base::Json(nullptr);
}

}  // namespace

shell::BoundObject App::Bind(const std::shared_ptr<App>& app) {
  using base::Json;
  shell::BoundObject o("App");
  o.Add("GetVersion", [app](const Json& args) -> base::Result<Json> {
    TOLVIA_TRY(shell::ExpectArgCount(args, 0, "App.GetVersion"));
    return Json(app->GetVersion());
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
