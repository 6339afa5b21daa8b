// The self-update road through App: check against a loopback HTTPS manifest,
// download with its events, hand-off to the real POSIX script with a stand-in
// program and process.

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "internal/base/random.hpp"
#include "internal/shell/runtime.hpp"
#include "internal/testsupport/fake/runtime.hpp"
#include "internal/testsupport/handoff.hpp"
#include "internal/testsupport/https_server.hpp"
#include "main/app.hpp"

namespace tolvia::main {
namespace {

namespace fs = std::filesystem;
using base::Json;

// Returns 64 lower-level hex digits for the 32 digest bytes. The digest is wrapped with its
// explicit length, since a zero byte inside it would otherwise end the string early.
std::string Sha256Hex(const std::string& data) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  return base::HexEncode(std::string(reinterpret_cast<char*>(d), sizeof d));
}

// Gives each test its own directory, HTTPS server and fake runtime. A test registers its routes
// and starts the server first, then calls MakeApp, which takes the manifest address from that
// server.
class UpdateRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::FreshTestDir("tolvia-update-road-");
    fs::create_directories(dir_ / "app");
    fs::create_directories(dir_ / "tmp");
    https_ = std::make_unique<testsupport::LoopbackHttpsServer>(dir_ / "ca");
    program_ = dir_ / "app" / "tolvia";
    testsupport::WriteMarkingProgram(program_, "old");
  }
  void TearDown() override {
    // The app is released first, while the server, the directory and the flags its hooks write to
    // still exist.
    app_.reset();
    // The id is -1 before MakeApp and after a test has reaped the process itself. The guard
    // matters: kill with -1 would signal every process the user may signal.
    if (standin_ > 0) {
      ::kill(standin_, SIGKILL);
      ::waitpid(standin_, nullptr, 0);
    }
    https_.reset();
    fs::remove_all(dir_);
  }

  // Serves the manifest naming /tolvia-new with `digest`, and the new program.
  void Serve(const std::string& digest, int download_status = 200) {
    auto& s = https_->Server();
    // The digest is captured by value because the handler runs long after Serve has returned.
    s.Get("/manifest.json", [this, digest](const httplib::Request&, httplib::Response& res) {
      // The query ends in "a.sh" on purpose: a file name taken from the whole address would get
      // the extension ".sh", one taken from the path gets none.
      Json m = {{"latestVersion", "9.1.0"},
                {"downloadLinks", {{"linux", https_->Url("/tolvia-new?token=a.sh")}}},
                {"sha256", {{"linux", digest}}}};
      res.set_content(m.dump(), "application/json");
    });
    s.Get("/tolvia-new", [this, download_status](const httplib::Request&, httplib::Response& res) {
      res.status = download_status;
      if (download_status == 200) res.set_content(new_program_, "application/octet-stream");
    });
    https_->Start();
  }

  void MakeApp() {
    infrastructure::update::UpdaterOptions o;
    o.manifest_url = https_->Url("/manifest.json");
    o.current_version = "9.0.0";
    o.temp_dir = (dir_ / "tmp").string();
    o.program_path = program_.string();
    standin_ = testsupport::StartStandInProcess();
    o.pid = standin_;
    App::Deps deps;
    deps.updater = std::make_shared<infrastructure::update::Updater>(o);
    deps.on_shutdown.push_back([this] { stopped_ = true; });
    // Replaces the real exit with a flag; otherwise applying an update would end the test process.
    deps.exit_process = [this] { exited_ = true; };
    app_ = std::make_shared<App>(std::move(deps));
    // Startup hands over the context that carries the fake runtime, where the events are recorded.
    // Without it a download is refused, as UpdateBeforeStartup shows.
    app_->Startup(shell::WithRuntime(base::Background(), runtime_));
  }

  std::string WaitForFile(const fs::path& p) { return testsupport::WaitForFileText(p); }

  fs::path dir_, program_;
  // A valid script that writes "new" to started.txt beside itself. The 200000 '#' characters are
  // one shell comment: they only make the download large.
  std::string new_program_ = "#!/bin/sh\necho new > \"$(dirname \"$0\")/started.txt\"\n" + std::string(200000, '#') + "\n";
  std::unique_ptr<testsupport::LoopbackHttpsServer> https_;
  std::shared_ptr<testsupport::fake::Runtime> runtime_ = std::make_shared<testsupport::fake::Runtime>();
  // Waits until an "update:status" event with `status` arrived.
  bool WaitStatus(const std::string& status) {
    // Searches the whole event list, not just its last entry, so a status already followed by
    // other events still counts.
    return runtime_->WaitUntil(
        [&](const testsupport::fake::Runtime::Events& events) {
          for (const auto& [n, p] : events) {
            if (n == "update:status" && p == status) return true;
          }
          return false;
        },
        std::chrono::seconds(60));
  }
  // The events without the progress ones, as "name=payload".
  std::vector<std::string> Milestones() const {
    // Progress payloads are objects, and get<std::string>() would throw on them, so they must be
    // left out before the conversion.
    std::vector<std::string> out;
    for (const auto& [n, p] : runtime_->All()) {
      if (n != "update:progress") out.push_back(n + "=" + p.get<std::string>());
    }
    return out;
  }
  std::shared_ptr<App> app_;
  pid_t standin_ = -1;
  std::atomic<bool> stopped_{false}, exited_{false};
};

TEST_F(UpdateRoad, CheckDownloadReadyApplyInstallsAndStartsTheNewProgram) {
  Serve(Sha256Hex(new_program_));
  MakeApp();
  EXPECT_EQ(*app_->GetUpdateState(), (Json{{"status", "idle"}, {"progress", 0}, {"error", ""}, {"installerPath", ""}}));
  // Nothing is downloaded or installed before a check found a verified update.
  EXPECT_EQ(app_->StartUpdateDownload("https://x/y", "ab").error().Text(), "no verified update to download");
  // An existing program is named here, so the refusal comes from the missing verified update and
  // not from a bad path.
  EXPECT_EQ(app_->ApplyUpdateAndRestart("/bin/sh").error().Text(), "no verified update is ready to install");

  auto check = app_->CheckForUpdates();
  ASSERT_TRUE(check);
  EXPECT_EQ((*check)["updateAvailable"], true);
  EXPECT_EQ((*check)["forceUpgrade"], false);  // no minRequiredVersion
  EXPECT_EQ((*check)["latestVersion"], "9.1.0");

  // The page's address and digest are not used: the check's own are.
  ASSERT_TRUE(app_->StartUpdateDownload("https://evil.example/x", "00"));
  ASSERT_TRUE(WaitStatus("ready"));
  auto state = *app_->GetUpdateState();
  EXPECT_EQ(state["status"], "ready");
  EXPECT_EQ(state["progress"], 100);
  const std::string file = state["installerPath"];
  EXPECT_EQ(fs::path(file).parent_path(), dir_ / "tmp");
  EXPECT_EQ(fs::path(file).extension(), "");  // from the path, not the query's "a.sh"
  // The path event follows the ready status.
  for (int i = 0; i < 1500 && Milestones().size() < 3; ++i) {
    // At most 1500 rounds of 20 ms, 30 seconds in all; after that the comparison below fails and
    // shows which events came.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Milestones(),
            (std::vector<std::string>{"update:status=downloading", "update:status=ready", "update:path=" + file}));
  auto progress = runtime_->Payloads("update:progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (Json{{"downloaded", new_program_.size()}, {"total", new_program_.size()}}));

  // The page's path is not used either: the ready state's file is installed.
  ASSERT_TRUE(app_->ApplyUpdateAndRestart("/bin/sh"));
  EXPECT_TRUE(stopped_);  // running jobs were cancelled by the stop hook
  EXPECT_TRUE(exited_);
  EXPECT_EQ(Milestones().back(), "update:status=restarting");
  ::kill(standin_, SIGTERM);
  ::waitpid(standin_, nullptr, 0);
  // The process is already reaped and its id may be reused, so TearDown must not signal it.
  standin_ = -1;
  // The script writes next to its own path, so finding the file in "app" shows that the new
  // program ran from the installed place.
  EXPECT_EQ(WaitForFile(dir_ / "app" / "started.txt"), "new\n");
  std::ifstream in(program_);
  std::stringstream installed;
  installed << in.rdbuf();
  EXPECT_EQ(installed.str(), new_program_);
}

TEST_F(UpdateRoad, AWrongDigestDeletesTheFileAndReportsTheMismatch) {
  // 64 hex digits, the length of a real SHA-256, so the check accepts the manifest and the
  // mismatch shows only once the file has been downloaded.
  const std::string wrong(64, 'a');
  Serve(wrong);
  MakeApp();
  ASSERT_TRUE(app_->CheckForUpdates());
  ASSERT_TRUE(app_->StartUpdateDownload("", ""));
  ASSERT_TRUE(WaitStatus("error"));
  const std::string text = "SHA-256 mismatch: got " + Sha256Hex(new_program_) + ", expected " + wrong;
  // The error event follows the status event.
  for (int i = 0; i < 1500 && Milestones().size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Milestones(),
            (std::vector<std::string>{"update:status=downloading", "update:status=error", "update:error=" + text}));
  // After the failure the progress is back at 0 and no installer path is offered.
  EXPECT_EQ(*app_->GetUpdateState(), (Json{{"status", "error"}, {"progress", 0}, {"error", text}, {"installerPath", ""}}));
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
  EXPECT_EQ(app_->ApplyUpdateAndRestart("").error().Text(), "no verified update is ready to install");
  EXPECT_FALSE(exited_);
}

TEST_F(UpdateRoad, A404IsReportedWithTheEventsInOrder) {
  // The digest is wrong too, yet the reported error is the status: a failed answer is not judged
  // by its digest.
  Serve(std::string(64, 'b'), 404);
  MakeApp();
  ASSERT_TRUE(app_->CheckForUpdates());
  ASSERT_TRUE(app_->StartUpdateDownload("", ""));
  ASSERT_TRUE(WaitStatus("error"));
  for (int i = 0; i < 1500 && Milestones().size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Milestones(),
            (std::vector<std::string>{"update:status=downloading", "update:status=error",
                                      "update:error=download returned status 404"}));
  EXPECT_TRUE(runtime_->Payloads("update:progress").empty());
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(UpdateRoad, OneDownloadAtATime) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  // Serve is not used here because the download has to stall until the test lets it go.
  auto& s = https_->Server();
  const std::string body = new_program_;
  s.Get("/manifest.json", [&](const httplib::Request&, httplib::Response& res) {
    Json m = {{"latestVersion", "9.1.0"},
              {"downloadLinks", {{"linux", https_->Url("/slow")}}},
              {"sha256", {{"linux", Sha256Hex(body)}}}};
    res.set_content(m.dump(), "application/json");
  });
  s.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mu);
    // The predicate also covers a release that came before the request did. The time limit keeps a
    // missed release from blocking the handler for good.
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
    res.set_content(body, "application/octet-stream");
  });
  https_->Start();
  MakeApp();
  ASSERT_TRUE(app_->CheckForUpdates());
  ASSERT_TRUE(app_->StartUpdateDownload("", ""));
  EXPECT_EQ(app_->StartUpdateDownload("", "").error().Text(), "an update download is already running");
  EXPECT_EQ((*app_->GetUpdateState())["status"], "downloading");
  {
    // The flag changes under the handler's mutex, so the change cannot slip between its test of
    // the flag and its sleep.
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  // The refused second start has not disturbed the first download.
  ASSERT_TRUE(WaitStatus("ready"));
}

// Startup is deliberately not called, so the app has no runtime to send events to; the check still
// works.
TEST(UpdateBeforeStartup, StartNeedsTheShellContext) {
  infrastructure::update::UpdaterOptions o;
  o.manifest_url = infrastructure::update::kDevSkip;
  App::Deps deps;
  deps.updater = std::make_shared<infrastructure::update::Updater>(o);
  App app(std::move(deps));
  EXPECT_EQ(app.StartUpdateDownload("u", "d").error().Text(), "app context not initialized");
  auto r = app.CheckForUpdates();  // switched off: the fallback, no request
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["updateAvailable"], false);
  EXPECT_EQ((*r)["latestVersion"], app.GetVersion());
}

}  // namespace
}  // namespace tolvia::main
