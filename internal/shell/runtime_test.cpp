#include "internal/shell/runtime.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <utility>
#include <vector>

namespace tolvia::shell {
namespace {

class RecordingRuntime : public Runtime {
 public:
  void Emit(const std::string& name, const nlohmann::json& payload) override {
    std::lock_guard lock(mu);
    events.emplace_back(name, payload);
  }
  void OpenURL(const std::string& url) override {
    std::lock_guard lock(mu);
    opened.push_back(url);
  }
  base::Result<std::string> OpenFileDialog(const OpenFileDialogOptions& options) override {
    return "/tmp/" + options.title;
  }
  std::mutex mu;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  std::vector<std::string> opened;
};

TEST(RuntimeTest, EventsReachTheRuntimeOfTheContextOnly) {
  auto rt = std::make_shared<RecordingRuntime>();
  auto [live, cancel] = base::WithCancel(base::Background());
  const base::Context shell_ctx = WithRuntime(live, rt);

  EmitEvent(base::Background(), "lost", 1);  // no runtime: dropped
  EmitEvent(shell_ctx, "report:progress", nlohmann::json{{"pct", 10}});
  // A context derived from the shell context reaches the same runtime.
  EmitEvent(base::WithValue(shell_ctx, "k", 1), "derived", true);
  cancel();
  EmitEvent(shell_ctx, "after-end", 2);  // the shell context has ended: dropped

  ASSERT_EQ(rt->events.size(), 2u);
  EXPECT_EQ(rt->events[0].first, "report:progress");
  EXPECT_EQ(rt->events[0].second, (nlohmann::json{{"pct", 10}}));
  EXPECT_EQ(rt->events[1].first, "derived");
  EXPECT_EQ(RuntimeFrom(shell_ctx), rt);
  EXPECT_EQ(RuntimeFrom(base::Background()), nullptr);
}

TEST(RuntimeTest, OpenURLPassesBrowsableAddressesUnchanged) {
  auto rt = std::make_shared<RecordingRuntime>();
  const base::Context ctx = WithRuntime(base::Background(), rt);
  OpenURL(ctx, "https://tolvia.example/descargas?x=1#y");
  OpenURL(ctx, "file:///etc/passwd");
  OpenURL(base::Background(), "https://nowhere.example");
  ASSERT_EQ(rt->opened.size(), 1u);
  EXPECT_EQ(rt->opened[0], "https://tolvia.example/descargas?x=1#y");
}

TEST(RuntimeTest, BrowsableAddresses) {
  struct Case {
    std::string url;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"https://tolvia.example", true},
      {"HTTP://tolvia.example/a", true},
      {"mailto:soporte@tolvia.example", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"tolvia://app/", false},
      {"https:///nohost", false},
      {"https:", false},
      {"//tolvia.example", false},
      {"https://tolvia.example/a b", false},
      {"https://tolvia.example/\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsBrowsableURL(c.url), c.ok);
  }
}

TEST(RuntimeTest, FileDialogNeedsARuntime) {
  auto none = OpenFileDialog(base::Background(), {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "shell: no window to show the dialog in");

  auto rt = std::make_shared<RecordingRuntime>();
  OpenFileDialogOptions options;
  options.title = "x.xlsx";
  auto chosen = OpenFileDialog(WithRuntime(base::Background(), rt), options);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "/tmp/x.xlsx");
}

}  // namespace
}  // namespace tolvia::shell
