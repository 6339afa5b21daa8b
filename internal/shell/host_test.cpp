/*
 * Drives the call envelope, the start/stop lifecycle and the worker group with hand-built handlers
 * and hooks, without a window or a server. The envelope tests bind small handlers to one object
 * and compare the JSON answers, first for ordinary and failing calls, then for texts at and past
 * the nesting and size limits. The lifecycle and worker tests hold their threads at a promise
 * until the test releases them, so they need no sleeps.
 */
#include "internal/shell/host.hpp"

#include "internal/base/thread_group.hpp"
#include "internal/testsupport/fake/runtime.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <future>
#include <thread>

namespace tolvia::shell {
namespace {

using nlohmann::json;

TEST(CallEnvelopeTest, AnswersResultOrError) {
  Bindings b;
  BoundObject app("App");
  // empty() holds for null as well as for [], so the cases with [], with null and without "args"
  // can all reach the version, while [1] takes the failing branch.
  app.Add("GetVersion", [](const json& args) -> base::Result<json> {
    if (!args.empty()) return base::Fail("no arguments expected");
    return "1.2.3";
  });
  app.Add("Echo", [](const json& args) -> base::Result<json> { return args; });
  // Wrap puts its text in front ("register: bad month"); the kind and field set on the inner error
  // have to survive it.
  app.Add("Refuse", [](const json&) -> base::Result<json> {
    return base::Fail(base::Wrap(base::Error::New(base::Invalid("monthPaid"), "bad month"), "register"));
  });
  app.Add("Deny", [](const json&) -> base::Result<json> {
    return base::Fail(base::Wrap(base::Error::New(base::Forbidden(), "forbidden"), "payment list failed"));
  });
  app.Add("End", [](const json&) -> base::Result<json> {
    return base::Fail(base::Wrap(base::Error::New(base::Because(base::Unauthenticated(), "expired"), "unauthenticated"),
                                 "payment list failed"));
  });
  app.Add("Mistype", [](const json&) -> base::Result<json> {
    return base::Fail(base::Error::New(base::Because(base::Invalid("code"), "code_refused"), "code mismatch"));
  });
  ASSERT_TRUE(b.Register(std::move(app)));

  struct Case {
    std::string envelope;
    json answer;
  };
  // A fault in the envelope itself answers "validation". A well-formed call to an unknown method,
  // or with arguments that are not a list, answers "internal", as does a handler that fails with
  // plain text.
  const std::vector<Case> cases = {
      {R"({"object":"App","method":"GetVersion","args":[]})", {{"result", "1.2.3"}}},
      {R"({"object":"App","method":"GetVersion"})", {{"result", "1.2.3"}}},
      {R"({"object":"App","method":"GetVersion","args":null})", {{"result", "1.2.3"}}},
      {R"({"object":"App","method":"Echo","args":[{"token":"t"},null]})",
       {{"result", json::array({{{"token", "t"}}, nullptr})}}},
      {R"({"object":"App","method":"GetVersion","args":[1]})", {{"error", "no arguments expected"}, {"code", "internal"}}},
      {R"({"object":"App","method":"Nope","args":[]})", {{"error", "unknown method \"App.Nope\""}, {"code", "internal"}}},
      {R"({"object":"App","method":"Echo","args":{"a":1}})", {{"error", "App.Echo: arguments must be a list"}, {"code", "internal"}}},
      {R"([1,2])", {{"error", "bridge: malformed call: expected an object"}, {"code", "validation"}}},
      {R"({"object":1,"method":"GetVersion"})",
       {{"error", "bridge: malformed call: \"object\" and \"method\" must be texts"}, {"code", "validation"}}},
      // The kind crosses beside the exact text, whatever wraps it.
      {R"({"object":"App","method":"Refuse"})",
       {{"error", "register: bad month"}, {"code", "validation"}, {"field", "monthPaid"}}},
      {R"({"object":"App","method":"Deny"})", {{"error", "payment list failed: forbidden"}, {"code", "forbidden"}}},
      // The reason crosses in its own key, never in the field's.
      {R"({"object":"App","method":"End"})",
       {{"error", "payment list failed: unauthenticated"}, {"code", "unauthenticated"}, {"reason", "expired"}}},
      {R"({"object":"App","method":"Mistype"})",
       {{"error", "code mismatch"}, {"code", "validation"}, {"field", "code"}, {"reason", "code_refused"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.envelope);
    // Whole objects are compared, so a stray "field" or "reason" fails a case just as a wrong text
    // does.
    EXPECT_EQ(HandleCallEnvelope(b, c.envelope), c.answer);
  }
  // Only the prefix is pinned: rfind with position 0 can match nowhere but the start.
  const json broken = HandleCallEnvelope(b, "{not json");
  ASSERT_TRUE(broken.contains("error"));
  EXPECT_EQ(broken["error"].get<std::string>().rfind("bridge: malformed call: ", 0), 0u);
}

// Both transports hand the page's text to HandleCallEnvelope: a hostile
// envelope is refused there, before anything parses, copies or prints it.
TEST(CallEnvelopeTest, RefusesEnvelopesOverTheLimits) {
  Bindings b;
  BoundObject app("App");
  std::atomic<int> echoed{0};
  app.Add("Echo", [&](const json& args) -> base::Result<json> {
    ++echoed;
    return json(args.size());
  });
  ASSERT_TRUE(b.Register(std::move(app)));

  // `levels` counts the lists alone and the envelope's braces add one: nested(2) sends [[]] at
  // depth 3.
  auto nested = [](std::size_t levels) {
    return R"({"object":"App","method":"Echo","args":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
  };
  // 80,000 levels once overflowed the stack of whoever parsed, copied or printed them.
  EXPECT_EQ(HandleCallEnvelope(b, nested(80000)),
            (json{{"error", "bridge: call refused: nested deeper than 256 levels"}, {"code", "validation"}}));
  // One past the limit: 256 lists plus the envelope make 257 levels. With 255 lists the total is
  // exactly 256, and the call answers 1 because the outermost list holds a single element.
  EXPECT_EQ(HandleCallEnvelope(b, nested(256)),
            (json{{"error", "bridge: call refused: nested deeper than 256 levels"}, {"code", "validation"}}));
  EXPECT_EQ(echoed.load(), 0);
  EXPECT_EQ(HandleCallEnvelope(b, nested(255)), (json{{"result", 1}}));  // the envelope itself is one level

  std::string big = R"({"object":"App","method":"Echo","args":[")";
  // The filler alone is 16777216 bytes, exactly the limit, so the envelope around it takes the
  // text over.
  big.append(kMaxCallBytes, 'a');
  big += "\"]}";
  EXPECT_EQ(HandleCallEnvelope(b, big), (json{{"error", "bridge: call refused: larger than 16777216 bytes"}, {"code", "validation"}}));
  EXPECT_EQ(echoed.load(), 1);
}

TEST(LifecycleTest, StartHookRunsOnItsOwnTaskAndStopEndsTheShellContext) {
  // The hooks capture these locals by reference, so they are declared before `life`, whose
  // destruction joins the start thread.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::thread::id> hook_thread;
  base::Context start_ctx, stop_ctx;
  std::atomic<bool> stop_saw_live{false};

  auto runtime = std::make_shared<testsupport::fake::Runtime>();
  Lifecycle life(
      [&](const base::Context& ctx) {
        start_ctx = ctx;
        hook_thread.set_value(std::this_thread::get_id());
        released.wait();
      },
      [&](const base::Context& ctx) {
        stop_ctx = ctx;
        stop_saw_live = !ctx.Done();
      });
  life.Start(runtime);
  // Start returned while the hook is still running: it has a task of its own.
  auto hook_id = hook_thread.get_future().get();
  // EXPECT, not ASSERT: returning here would skip the release, and destroying `life` would then
  // wait forever for the blocked hook.
  EXPECT_NE(hook_id, std::this_thread::get_id());
  EXPECT_FALSE(life.Started());
  release.set_value();
  life.Stop();  // waits for the start hook, then runs the stop hook
  EXPECT_TRUE(life.Started());
  EXPECT_EQ(RuntimeFrom(start_ctx), runtime);
  EXPECT_EQ(RuntimeFrom(stop_ctx), runtime);
  // Recorded inside the stop hook, because the same context has already ended once Stop returns.
  EXPECT_TRUE(stop_saw_live.load());
  EXPECT_TRUE(start_ctx.Done());  // the shell context ends after the stop hook
}

TEST(BoundCallWorkersTest, WaitWaitsForRunningCalls) {
  base::ThreadGroup tracker("bound call worker failed");
  std::promise<void> go;
  std::shared_future<void> gate = go.get_future().share();
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) {
    // Each worker counts only after the gate opens, so a Wait that returned early could leave
    // `done` below 4.
    tracker.Go([&done, gate] {
      gate.wait();
      done.fetch_add(1);
    });
  }
  std::thread opener([&] { go.set_value(); });
  tracker.Wait();
  EXPECT_EQ(done.load(), 4);
  opener.join();
}

}  // namespace
}  // namespace tolvia::shell
