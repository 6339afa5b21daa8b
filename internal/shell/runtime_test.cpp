/*
 * Checks which calls get through a context to the runtime, using a fake that records events,
 * opened addresses and dialog options. Each forwarding test pairs a context carrying the fake with
 * a bare background context, so both delivery and the missing-runtime path are covered. The
 * address rules are also tested directly, from a table.
 */
#include "internal/shell/runtime.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "internal/testsupport/fake/runtime.hpp"

namespace tolvia::shell {
namespace {

using FakeRuntime = testsupport::fake::Runtime;

TEST(RuntimeTest, EventsReachTheRuntimeOfTheContextOnly) {
  auto rt = std::make_shared<FakeRuntime>();
  // The runtime is attached on top of a cancellable context, so cancelling `live` also ends
  // `shell_ctx`, and the last emit finds the runtime but is dropped.
  auto [live, cancel] = base::WithCancel(base::Background());
  const base::Context shell_ctx = WithRuntime(live, rt);

  EmitEvent(base::Background(), "lost", 1);  // no runtime: dropped
  EmitEvent(shell_ctx, "report:progress", nlohmann::json{{"pct", 10}});
  // A context derived from the shell context reaches the same runtime.
  EmitEvent(base::WithValue(shell_ctx, "k", 1), "derived", true);
  cancel();
  EmitEvent(shell_ctx, "after-end", 2);  // the shell context has ended: dropped

  const auto events = rt->All();
  // Stops the test on a wrong count, since the lines below index both entries.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "report:progress");
  EXPECT_EQ(events[0].second, (nlohmann::json{{"pct", 10}}));
  EXPECT_EQ(events[1].first, "derived");
  EXPECT_EQ(RuntimeFrom(shell_ctx), rt);
  EXPECT_EQ(RuntimeFrom(base::Background()), nullptr);
}

TEST(RuntimeTest, OpenURLPassesBrowsableAddressesUnchanged) {
  auto rt = std::make_shared<FakeRuntime>();
  const base::Context ctx = WithRuntime(base::Background(), rt);
  // Three attempts, one recorded: the second fails on its scheme and the third has no runtime to
  // go to. The query and fragment must arrive untouched.
  OpenURL(ctx, "https://tolvia.example/descargas?x=1#y");
  OpenURL(ctx, "file:///etc/passwd");
  OpenURL(base::Background(), "https://nowhere.example");
  EXPECT_EQ(rt->Opened(), std::vector<std::string>{"https://tolvia.example/descargas?x=1#y"});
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
  // A missing runtime is an error here rather than a silent drop, because the caller waits for a
  // path.
  auto none = OpenFileDialog(base::Background(), {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "shell: no window to show the dialog in");

  auto rt = std::make_shared<FakeRuntime>();
  rt->SetDialogAnswer(std::string("/tmp/x.xlsx"));
  OpenFileDialogOptions options;
  options.title = "x.xlsx";
  auto chosen = OpenFileDialog(WithRuntime(base::Background(), rt), options);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "/tmp/x.xlsx");
  ASSERT_EQ(rt->Dialogs().size(), 1u);
  EXPECT_EQ(rt->Dialogs()[0].title, "x.xlsx") << "the dialog is asked with the caller's options";
}

}  // namespace
}  // namespace tolvia::shell
