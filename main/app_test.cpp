/*
 * Checks App, largely through the bindings as the page would call it: CallApp passes a method name
 * and a JSON list and gets back a JSON value or an error. NewAppWithDeps with empty parts builds a
 * program without updater, credentials provider or zone, which shows what the methods answer when
 * a part is absent. Where a link or a dialog has to open, the test first hands Startup a context
 * carrying a fake runtime. The last test reads the window's options and runs their start hook.
 */
#include "main/app.hpp"

#include <gtest/gtest.h>


#include "internal/shell/runtime.hpp"
#include "internal/testsupport/fake/runtime.hpp"
#include "internal/version/version.hpp"
#include "main/composition.hpp"
#include "main/settings.hpp"

namespace tolvia::main {
namespace {

using base::Json;

// A controller that notes its name in a list shared with the test and then stores the context
// through its base, so both the order of the calls and the context received can be checked. The
// list belongs to the test and must outlive the recorder.
class Recorder : public adapters::controller::ShellContextHolder {
 public:
  Recorder(std::string name, std::vector<std::string>* order) : name_(std::move(name)), order_(order) {}
  void SetShellContext(const base::Context& ctx) override {
    order_->push_back(name_);
    ShellContextHolder::SetShellContext(ctx);
  }

 private:
  std::string name_;
  std::vector<std::string>* order_;
};

base::Result<Json> CallApp(const shell::Bindings& b, const std::string& method, Json args = Json::array()) {
  return b.Call("App", method, args);
}

TEST(AppTest, StartupHandsTheShellContextToEveryControllerInOrder) {
  std::vector<std::string> order;
  App::Deps deps;
  auto auth = std::make_shared<Recorder>("AuthController", &order);
  auto charge = std::make_shared<Recorder>("ChargeController", &order);
  deps.context_aware = {auth, nullptr, charge};  // an absent controller is skipped
  App app(std::move(deps));
  EXPECT_FALSE(app.ShellContext().has_value());
  // The value marks this very context: reading "yes" back from the controller shows that Startup
  // passed on this one and not just some context.
  const base::Context shell_ctx = base::WithValue(base::Background(), "shell", std::string("yes"));
  app.Startup(shell_ctx);
  EXPECT_EQ(order, (std::vector<std::string>{"AuthController", "ChargeController"}));
  ASSERT_TRUE(charge->ShellContext().has_value());
  EXPECT_EQ(charge->ShellContext()->StringValue("shell"), "yes");
  ASSERT_TRUE(app.ShellContext().has_value());
  app.Shutdown(shell_ctx);  // no verifier, no tasks: nothing to stop, no fault
}

TEST(AppTest, BoundMethodsBeforeAndAfterStartup) {
  const Composition c = NewAppWithDeps(base::Background(), {});
  const shell::Bindings& b = *c.bindings;
  EXPECT_EQ(b.ObjectNames().front(), "App");

  auto version = CallApp(b, "GetVersion");
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, version::CurrentVersion());

  // Before Startup: OpenURL does nothing and fails nothing; the dialog refuses.
  auto early_open = CallApp(b, "OpenURL", Json::array({"https://tolvia.example"}));
  ASSERT_TRUE(early_open);
  EXPECT_TRUE(early_open->is_null());
  auto early_dialog = CallApp(b, "SelectImportFile");
  ASSERT_FALSE(early_dialog);
  EXPECT_EQ(early_dialog.error().Text(), "app context not initialized");

  auto runtime = std::make_shared<testsupport::fake::Runtime>();
  // The shell functions find the runtime through the context App stores here, so from this call on
  // OpenURL and the dialog reach the fake.
  c.app->Startup(shell::WithRuntime(base::Background(), runtime));
  ASSERT_TRUE(CallApp(b, "OpenURL", Json::array({"https://tolvia.example/descargas"})));
  EXPECT_EQ(runtime->Opened(), (std::vector<std::string>{"https://tolvia.example/descargas"}));

  runtime->SetDialogAnswer(std::string("/home/ana/pagos-2024.xlsx"));
  auto chosen = CallApp(b, "SelectImportFile");
  ASSERT_TRUE(chosen) << chosen.error().Text();
  EXPECT_EQ(*chosen, "/home/ana/pagos-2024.xlsx");
  const auto dialogs = runtime->Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  const auto& d = dialogs[0];
  EXPECT_EQ(d.title, "Seleccionar Plantilla de Importación");
  ASSERT_EQ(d.filters.size(), 1u);
  EXPECT_EQ(d.filters[0].display_name, "Archivos de Excel (*.xlsx)");
  EXPECT_EQ(d.filters[0].pattern, "*.xlsx");
  // SelectImportFile sets a title and one filter and leaves the directory and the file name unset.
  EXPECT_TRUE(d.default_directory.empty());
  EXPECT_TRUE(d.default_filename.empty());

  runtime->SetDialogAnswer(std::string());  // cancelled: the empty text, not an error
  auto cancelled = CallApp(b, "SelectImportFile");
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(*cancelled, "");
  runtime->SetDialogAnswer(base::Fail("dialog broke"));
  auto broken = CallApp(b, "SelectImportFile");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Text(), "dialog broke");
}

TEST(AppTest, GetTimeZoneAnswersTheZoneOfTheProgramsClock) {
  // The zone the clock is built from: APP_TIMEZONE's, or America/Panama when it names none
  // the zone data holds.
  for (const auto& [setting, want] : std::vector<std::pair<std::string, std::string>>{
           {"", "America/Panama"}, {"Asia/Tokyo", "Asia/Tokyo"}, {"Marte/Olympus", "America/Panama"}}) {
    const auto zone = ConfiguredZone(setting);
    ASSERT_TRUE(zone.has_value()) << "no zone data on this machine";
    AppParts parts;
    // The name handed to App is read back from the zone and not copied from the setting, so
    // "Marte/Olympus" comes out as America/Panama.
    parts.time_zone = base::ZoneName(*zone);
    const Composition c = NewAppWithDeps(base::Background(), std::move(parts));
    auto answer = CallApp(*c.bindings, "GetTimeZone");
    ASSERT_TRUE(answer) << answer.error().Text();
    EXPECT_EQ(*answer, want) << "APP_TIMEZONE=" << setting;
  }
  const Composition bare = NewAppWithDeps(base::Background(), {});
  auto unknown = CallApp(*bare.bindings, "GetTimeZone");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(*unknown, "") << "no zone given: the interface keeps its own";
  EXPECT_FALSE(CallApp(*bare.bindings, "GetTimeZone", Json::array({"x"})));
}

// Asked through the binding and directly: both succeed, and the binding turns the empty success
// into a JSON null. Startup has not run, so the binding uses a background context.
TEST(AppTest, RefreshCredentialsWithoutAProviderSucceeds) {
  const Composition c = NewAppWithDeps(base::Background(), {});
  auto r = CallApp(*c.bindings, "RefreshCredentials", Json::array({"id-token"}));
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_TRUE(r->is_null());
  EXPECT_TRUE(c.app->RefreshCredentials(base::Background(), "id-token"));
}

TEST(AppTest, UpdateMethodsAnswerThatThereIsNoUpdater) {
  const Composition c = NewAppWithDeps(base::Background(), {});
  struct Case {
    std::string method;
    Json args;
  };
  // Startup has not run either, yet StartUpdateDownload blames the updater and not the app
  // context, because it checks the updater first. The address and the digest play no part in the
  // answer.
  const std::vector<Case> cases = {
      {"CheckForUpdates", Json::array()},
      {"StartUpdateDownload", Json::array({"https://x.example/setup.exe", "abc"})},
      {"GetUpdateState", Json::array()},
      {"ApplyUpdateAndRestart", Json::array({"/tmp/setup.exe"})},
  };
  for (const auto& u : cases) {
    SCOPED_TRACE(u.method);
    auto r = CallApp(*c.bindings, u.method, u.args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), "updater not initialized");
  }
}

TEST(AppTest, PlainValueArgumentsAreChecked) {
  const Composition c = NewAppWithDeps(base::Background(), {});
  struct Case {
    std::string method;
    Json args;
    std::string text;
  };
  // Positions in the texts count from 1. Count and type are checked before App is called: there is
  // no updater here, yet StartUpdateDownload with one argument gets the count refusal and not
  // "updater not initialized".
  const std::vector<Case> cases = {
      {"OpenURL", Json::array(), "App.OpenURL: expected 1 argument, got 0"},
      {"OpenURL", Json::array({42}), "App.OpenURL: argument 1 must be a text"},
      {"GetVersion", Json::array({1}), "App.GetVersion: expected 0 arguments, got 1"},
      {"StartUpdateDownload", Json::array({"u"}), "App.StartUpdateDownload: expected 2 arguments, got 1"},
      {"RefreshCredentials", Json::array({nullptr}), "App.RefreshCredentials: argument 1 must be a text"},
  };
  for (const auto& u : cases) {
    SCOPED_TRACE(u.method);
    auto r = CallApp(*c.bindings, u.method, u.args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), u.text);
  }
}

TEST(WindowOptionsTest, DescribesTheWindow) {
  const Composition c = NewAppWithDeps(base::Background(), {});
  const shell::Options o = WindowOptions(c, shell::AssetTable({}));
  EXPECT_EQ(o.title, "Tolvia");
  EXPECT_EQ(o.width, 1024);
  EXPECT_EQ(o.height, 768);
  EXPECT_EQ(o.min_width, 800);
  EXPECT_EQ(o.min_height, 600);
  EXPECT_TRUE(o.start_maximised);
  EXPECT_EQ(o.background.red, 27);
  EXPECT_EQ(o.background.green, 38);
  EXPECT_EQ(o.background.blue, 54);
  EXPECT_EQ(o.background.alpha, 1.0);
  // Compares pointers: the window must serve the very bindings the composition made, not a copy.
  EXPECT_EQ(o.bindings, c.bindings);
  // The hooks are App's.
  o.on_startup(base::Background());
  EXPECT_TRUE(c.app->ShellContext().has_value());
}

}  // namespace
}  // namespace tolvia::main
