#include "internal/shell/server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace tolvia::shell {
namespace {

using nlohmann::json;

constexpr std::array<Asset, 2> kFiles{{
    {"index.html", "text/html; charset=utf-8", "<html><head><title>t</title></head><body></body></html>"},
    {"assets/app.js", "text/javascript; charset=utf-8", "console.log('app')"},
}};

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// A server on a free port with one bound object; the start hook waits until the
// test releases it, so that the test can look at the time before it has run.
class BridgeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bindings = std::make_shared<Bindings>();
    BoundObject app("App");
    app.Add("GetVersion", [](const json&) -> base::Result<json> { return "9.9.9"; });
    app.Add("Fail", [](const json&) -> base::Result<json> { return base::Fail("updater not initialized"); });
    app.Add("Emit", [this](const json& args) -> base::Result<json> {
      EmitEvent(ShellCtx(), args.at(0).get<std::string>(), args.at(1));
      return json(nullptr);
    });
    ASSERT_TRUE(bindings->Register(std::move(app)));

    Options options;
    options.title = "Tolvia";
    options.assets = AssetTable(kFiles);
    options.bindings = bindings;
    options.on_startup = [this](const base::Context& ctx) {
      {
        std::lock_guard lock(mu_);
        shell_ctx_ = ctx;
      }
      if (during_startup_) during_startup_(ctx);
      release_startup_.wait();
    };
    options.on_shutdown = [this](const base::Context&) { stopped_.store(true); };
    auto server = BridgeServer::Bind(std::move(options), ServerConfig{0, kToken});
    ASSERT_TRUE(server) << server.error().Text();
    server_ = std::move(*server);
    port_ = server_->Port();
  }

  void Start() {
    runner_ = std::thread([this] { run_status_ = server_->Run(); });
  }

  void ReleaseStartup() {
    if (!released_) {
      released_ = true;
      release_.set_value();
    }
  }

  void TearDown() override {
    ReleaseStartup();
    if (server_) server_->Stop();
    if (runner_.joinable()) runner_.join();
  }

  base::Context ShellCtx() {
    std::lock_guard lock(mu_);
    return shell_ctx_;
  }

  httplib::Client Client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }

  httplib::Headers Host() const { return {{"Host", "127.0.0.1:" + std::to_string(port_)}}; }

  httplib::Result Call(const std::string& authorization, const json& envelope,
                       const std::string& host = "") {
    httplib::Headers h = {{"Host", host.empty() ? "127.0.0.1:" + std::to_string(port_) : host}};
    if (!authorization.empty()) h.emplace("Authorization", authorization);
    return Client().Post("/bridge/call", h, envelope.dump(), "application/json");
  }

  std::unique_ptr<BridgeServer> server_;
  int port_ = 0;
  std::thread runner_;
  base::Status run_status_;
  std::promise<void> release_;
  std::shared_future<void> release_startup_ = release_.get_future().share();
  bool released_ = false;
  std::function<void(const base::Context&)> during_startup_;
  std::mutex mu_;
  base::Context shell_ctx_;
  std::atomic<bool> stopped_{false};
};

TEST_F(BridgeServerTest, AddressIsLoopbackWithToken) {
  EXPECT_GT(port_, 0);
  EXPECT_EQ(server_->Address(), "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + kToken);
}

TEST_F(BridgeServerTest, CallsNeedTheBearerToken) {
  Start();
  ReleaseStartup();
  const json envelope = {{"object", "App"}, {"method", "GetVersion"}, {"args", json::array()}};
  struct Case {
    std::string authorization;
    int status;
  };
  const std::vector<Case> cases = {
      {"", 403},
      {"Bearer", 403},
      {"Bearer ", 403},
      {std::string("Bearer ") + kToken + "0", 403},
      {std::string("Bearer ") + std::string(kToken).substr(1), 403},
      {std::string("bearer ") + kToken, 403},
      {kToken, 403},
      {std::string("Bearer ") + kToken, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authorization);
    auto res = Call(c.authorization, envelope);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(json::parse(res->body), (json{{"result", "9.9.9"}}));
    }
  }
  auto failed = Call(std::string("Bearer ") + kToken, {{"object", "App"}, {"method", "Fail"}});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 200);
  EXPECT_EQ(json::parse(failed->body), (json{{"error", "updater not initialized"}}));
}

TEST_F(BridgeServerTest, EveryRequestNeedsTheLoopbackHost) {
  Start();
  ReleaseStartup();
  const std::string port = std::to_string(port_);
  const std::vector<std::string> hosts = {"localhost:" + port, "evil.example:" + port, "127.0.0.1",
                                          "127.0.0.1:" + std::to_string(port_ + 1), "127.0.0.1:" + port + ".evil.example",
                                          "[::1]:" + port};
  for (const auto& host : hosts) {
    SCOPED_TRACE(host);
    auto call = Call(std::string("Bearer ") + kToken, {{"object", "App"}, {"method", "GetVersion"}}, host);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, 403);
    auto page = Client().Get("/", {{"Host", host}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 403);
    auto events = Client().Get(std::string("/bridge/events?token=") + kToken, {{"Host", host}});
    ASSERT_TRUE(events);
    EXPECT_EQ(events->status, 403);
  }
}

TEST_F(BridgeServerTest, ServesTheInterfaceWithTheHttpBridge) {
  Start();
  ReleaseStartup();
  for (const std::string& path : std::vector<std::string>{"/", "/dashboard", std::string("/?token=") + kToken}) {
    SCOPED_TRACE(path);
    auto res = Client().Get(path, Host());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const auto script_at = res->body.find("<script>(function");
    ASSERT_NE(script_at, std::string::npos);
    EXPECT_LT(script_at, res->body.find("<title>"));
    EXPECT_NE(res->body.find("/bridge/call"), std::string::npos);
  }
  auto js = Client().Get("/assets/app.js", Host());
  ASSERT_TRUE(js);
  EXPECT_EQ(js->body, "console.log('app')");
  EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
}

// Reads the event stream until `stop` says so; answers what was read.
std::string ReadEvents(httplib::Client& client, int port, const std::string& token,
                       std::promise<void>* connected, const std::function<bool(const std::string&)>& stop) {
  std::string received;
  bool signalled = false;
  client.Get(
      "/bridge/events?token=" + token, {{"Host", "127.0.0.1:" + std::to_string(port)}},
      [&](const httplib::Response& res) {
        if (connected && !signalled) {
          signalled = true;
          connected->set_value();
        }
        return res.status == 200;
      },
      [&](const char* data, std::size_t n) {
        received.append(data, n);
        return !stop(received);
      });
  return received;
}

TEST_F(BridgeServerTest, EventsNeedTheTokenAndArriveAsServerSentEvents) {
  Start();
  ReleaseStartup();
  auto missing = Client().Get("/bridge/events", Host());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 403);
  auto wrong = Client().Get("/bridge/events?token=nope", Host());
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 403);

  // Wait until the start hook has returned, then listen and emit.
  for (int i = 0; i < 200 && ShellCtx().Done() == false && !RuntimeFrom(ShellCtx()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::promise<void> connected;
  auto connected_f = connected.get_future();
  auto reader = std::async(std::launch::async, [&] {
    httplib::Client c = Client();
    return ReadEvents(c, port_, kToken, &connected,
                      [](const std::string& got) { return got.find("\n\n", got.find("event: second")) != std::string::npos; });
  });
  ASSERT_EQ(connected_f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The stream is registered once its handler runs; emitting through a bound call
  // until the first event shows keeps the test free of timing assumptions.
  const std::string bearer = std::string("Bearer ") + kToken;
  std::future_status st = std::future_status::timeout;
  for (int i = 0; i < 100 && st != std::future_status::ready; ++i) {
    ASSERT_TRUE(Call(bearer, {{"object", "App"}, {"method", "Emit"}, {"args", {"first", {{"n", i}}}}}));
    ASSERT_TRUE(Call(bearer, {{"object", "App"}, {"method", "Emit"}, {"args", {"second", "line\nbreak"}}}));
    st = reader.wait_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(st, std::future_status::ready);
  const std::string got = reader.get();
  EXPECT_NE(got.find("event: first\ndata: {\"n\":"), std::string::npos) << got;
  EXPECT_NE(got.find("event: second\ndata: \"line\\nbreak\"\n\n"), std::string::npos) << got;
}

TEST_F(BridgeServerTest, EventsBeforeTheStartHookHasRunAreDropped) {
  std::promise<void> connected;
  auto connected_f = connected.get_future().share();
  // The start hook emits while it runs: the stream is open, yet nothing arrives.
  during_startup_ = [connected_f](const base::Context& ctx) {
    connected_f.wait();
    for (int i = 0; i < 20; ++i) EmitEvent(ctx, "early", i);
  };
  Start();
  auto reader = std::async(std::launch::async, [&] {
    httplib::Client c = Client();
    return ReadEvents(c, port_, kToken, &connected,
                      [](const std::string& got) { return got.find("event: late") != std::string::npos; });
  });
  ASSERT_EQ(connected_f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Bound calls before the start hook has returned: they run, their events drop.
  const std::string bearer = std::string("Bearer ") + kToken;
  auto early_call = Call(bearer, {{"object", "App"}, {"method", "GetVersion"}});
  ASSERT_TRUE(early_call);
  EXPECT_EQ(json::parse(early_call->body), (json{{"result", "9.9.9"}}));
  ReleaseStartup();
  std::future_status st = std::future_status::timeout;
  for (int i = 0; i < 100 && st != std::future_status::ready; ++i) {
    ASSERT_TRUE(Call(bearer, {{"object", "App"}, {"method", "Emit"}, {"args", {"late", i}}}));
    st = reader.wait_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(st, std::future_status::ready);
  const std::string got = reader.get();
  EXPECT_EQ(got.find("event: early"), std::string::npos) << got;
  EXPECT_EQ(got.find("event: late"), got.find("event: "));  // the first event is a late one
}

TEST_F(BridgeServerTest, StopEndsOpenStreamsAndRunsTheStopHook) {
  Start();
  ReleaseStartup();
  std::promise<void> connected;
  auto connected_f = connected.get_future();
  auto reader = std::async(std::launch::async, [&] {
    httplib::Client c = Client();
    return ReadEvents(c, port_, kToken, &connected, [](const std::string&) { return false; });
  });
  ASSERT_EQ(connected_f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  server_->Stop();
  runner_.join();
  EXPECT_TRUE(run_status_) << run_status_.error().Text();
  EXPECT_TRUE(stopped_.load());
  EXPECT_TRUE(ShellCtx().Done());
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace tolvia::shell
