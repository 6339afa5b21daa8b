/*
 * Exercises BridgeServer over real loopback sockets: who may call, what is served, how events
 * flow, and how slow, oversized or malformed requests end. The fixture binds a server on a free
 * port in SetUp, but a test must call Start to run it on a second thread and ReleaseStartup to let
 * the start hook return; TearDown does whatever is left. Ordinary requests go through httplib,
 * while RawConnection writes bytes by hand where a test needs broken or unfinished HTTP. State
 * shared with the server's threads is guarded by a mutex, an atomic, a promise, or by joining the
 * runner before reading it.
 */
#include "internal/shell/server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace tolvia::shell {
namespace {

using nlohmann::json;

// The page has a head and a title so that a test can check where the bridge script is inserted;
// the script file shows that other assets are served as they are.
constexpr std::array<Asset, 2> kFiles{{
    {"index.html", "text/html; charset=utf-8", "<html><head><title>t</title></head><body></body></html>"},
    {"assets/app.js", "text/javascript; charset=utf-8", "console.log('app')"},
}};

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
// Below the default of 8 in ServerConfig, and far below the 40 streams the cap test tries to open.
constexpr int kStreams = 4;

// A raw connection to the server, for requests no well-behaved client sends.
class RawConnection {
 public:
  // A failed connect only leaves connected_ false, since a constructor cannot use ASSERT; tests
  // check it or notice the failing Send. The 20 second limit applies to receives, so a server that
  // never answers fails a test instead of hanging it.
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    timeval tv{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The object owns the descriptor; a copy would close it twice.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  // False once the server has closed the connection.
  bool Send(std::string_view data) {
    // send may take only part of the data, so the rest is offered again until nothing remains.
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the test process. The first write after the peer closes can still succeed, because
    // the kernel merely queues it.
    while (!data.empty()) {
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Reads until the head of an answer has arrived (or the connection ends):
  // the status line's code, or 0 when nothing came.
  int ReadStatus() {
    std::string got;
    char buf[4096];
    // An answer may arrive in pieces, so reading goes on until the blank line that ends the head.
    // Bytes of the body that came along are kept in head_ too, which tests print on failure.
    while (got.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    head_ = got;
    // In "HTTP/1.1 403 Forbidden" the prefix takes 9 characters and the code is the 3 after it,
    // hence the minimum of 12. The size check keeps stoi from seeing a cut-off code.
    if (got.rfind("HTTP/1.1 ", 0) != 0 || got.size() < 12) return 0;
    return std::stoi(got.substr(9, 3));
  }
  // Reads the rest until the server closes: true when it did.
  bool ReadsUntilClosed() {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // Zero is an orderly close by the server. A negative result, be it the 20 second timeout or
      // a reset connection, does not count as one.
      if (n == 0) return true;
      if (n < 0) return false;
    }
  }
  const std::string& head() const { return head_; }
  // True while the server has neither closed nor answered the connection.
  bool StillOpen() {
    char probe;
    // MSG_PEEK leaves the byte in place for a later ReadStatus, and MSG_DONTWAIT returns at once.
    // Data gives 1 and a close gives 0, so only "nothing yet" (EAGAIN) counts as open.
    const ssize_t n = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string head_;
};

// A server on a free port with one bound object; the start hook waits until the
// test releases it, so that the test can look at the time before it has run.
class BridgeServerTest : public ::testing::Test {
 protected:
  // Builds the bound object, the hooks and the config, then binds. Nothing is served yet: a test
  // can still set during_startup_ before it calls Start.
  void SetUp() override {
    auto bindings = std::make_shared<Bindings>();
    BoundObject app("App");
    app.Add("GetVersion", [](const json&) -> base::Result<json> { return "9.9.9"; });
    app.Add("Fail", [](const json&) -> base::Result<json> { return base::Fail(base::Unavailable(), "updater not initialized"); });
    // Takes [name, payload] as its arguments. The context is fetched at the time of the call,
    // because the start hook stores it only after the server has begun to run.
    app.Add("Emit", [this](const json& args) -> base::Result<json> {
      EmitEvent(ShellCtx(), args.at(0).get<std::string>(), args.at(1));
      return json(nullptr);
    });
    ASSERT_TRUE(bindings->Register(std::move(app)));

    Options options;
    options.title = "Tolvia";
    options.assets = AssetTable(kFiles);
    options.bindings = bindings;
    // The context is stored before during_startup_ runs. The lock covers just that assignment:
    // were it held during the wait, ShellCtx, and with it the Emit call, would block until the
    // release.
    options.on_startup = [this](const base::Context& ctx) {
      {
        std::lock_guard lock(mu_);
        shell_ctx_ = ctx;
      }
      if (during_startup_) during_startup_(ctx);
      release_startup_.wait();
    };
    options.on_shutdown = [this](const base::Context&) { stopped_.store(true); };
    // Port 0 asks for a free port, so parallel test runs do not collide; the real number is known
    // only after Bind.
    ServerConfig config{0, kToken};
    config.header_read_time = header_read_time_;
    config.read_wait = read_wait_;
    config.max_event_streams = kStreams;
    auto server = BridgeServer::Bind(std::move(options), config);
    ASSERT_TRUE(server) << server.error().Text();
    server_ = std::move(*server);
    port_ = server_->Port();
  }

  // run_status_ is written on the runner thread without a lock, so read it only after joining
  // runner_.
  void Start() {
    runner_ = std::thread([this] { run_status_ = server_->Run(); });
  }

  // Setting a promise twice throws, and TearDown calls this again after a test has; released_
  // makes the second call do nothing. It is a plain bool because it is used on the test's own
  // thread only.
  void ReleaseStartup() {
    if (!released_) {
      released_ = true;
      release_.set_value();
    }
  }

  // The hook is released first, so that no thread still waits on release_startup_ when the fixture
  // is destroyed. The runner must be joined here, since destroying a joinable std::thread
  // terminates the process; a test that joined it itself is skipped by joinable().
  void TearDown() override {
    ReleaseStartup();
    if (server_) server_->Stop();
    if (runner_.joinable()) runner_.join();
  }

  // Returns a copy made under the lock, because the start hook writes the context on another
  // thread. Before the hook has run this is a default context.
  base::Context ShellCtx() {
    std::lock_guard lock(mu_);
    return shell_ctx_;
  }

  // The 10 second read timeout turns a server that does not answer into an empty Result, which the
  // ASSERT_TRUE after each request reports.
  httplib::Client Client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }

  httplib::Headers Host() const { return {{"Host", "127.0.0.1:" + std::to_string(port_)}}; }

  // An empty authorization leaves the header out altogether, and an empty host stands for the
  // server's own address, so neither header can be sent empty through this helper.
  httplib::Result Call(const std::string& authorization, const json& envelope,
                       const std::string& host = "") {
    httplib::Headers h = {{"Host", host.empty() ? "127.0.0.1:" + std::to_string(port_) : host}};
    if (!authorization.empty()) h.emplace("Authorization", authorization);
    return Client().Post("/bridge/call", h, envelope.dump(), "application/json");
  }

  // The reading budgets: the defaults, unless a fixture of slow clients sets
  // them before SetUp.
  std::chrono::milliseconds header_read_time_ = ServerConfig{}.header_read_time;
  std::chrono::milliseconds read_wait_ = ServerConfig{}.read_wait;
  std::unique_ptr<BridgeServer> server_;
  int port_ = 0;
  std::thread runner_;
  base::Status run_status_;
  std::promise<void> release_;
  // Must stay declared after release_: members are initialised in declaration order, and this one
  // takes its future from that promise.
  std::shared_future<void> release_startup_ = release_.get_future().share();
  bool released_ = false;
  // Runs inside the start hook, before it waits for the release. Set it before Start, as the hook
  // reads it on another thread without a lock.
  std::function<void(const base::Context&)> during_startup_;
  std::mutex mu_;
  // Guarded by mu_; read it through ShellCtx.
  base::Context shell_ctx_;
  std::atomic<bool> stopped_{false};
};

// Start is not called: the port and the address are already known after Bind.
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
  // The header has to match exactly. One character more, the first character missing, a lower-case
  // scheme or the bare token each give 403, just as no header does.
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
      // The inner braces make a key and value pair, so this is the object {"result":"9.9.9"}. The
      // extra parentheses keep the macro from splitting at the comma.
      EXPECT_EQ(json::parse(res->body), (json{{"result", "9.9.9"}}));
    }
  }
  // An error from a bound method is still HTTP 200; the body carries its text and a code. The
  // envelope also shows that "args" may be left out.
  auto failed = Call(std::string("Bearer ") + kToken, {{"object", "App"}, {"method", "Fail"}});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 200);
  EXPECT_EQ(json::parse(failed->body), (json{{"error", "updater not initialized"}, {"code", "unavailable"}}));
}

TEST_F(BridgeServerTest, EveryRequestNeedsTheLoopbackHost) {
  Start();
  ReleaseStartup();
  const std::string port = std::to_string(port_);
  // Other names for the loopback address are refused as well, and so are a missing port, the
  // neighbouring port and a longer name that merely begins with the right one.
  const std::vector<std::string> hosts = {"localhost:" + port, "evil.example:" + port, "127.0.0.1",
                                          "127.0.0.1:" + std::to_string(port_ + 1), "127.0.0.1:" + port + ".evil.example",
                                          "[::1]:" + port};
  for (const auto& host : hosts) {
    SCOPED_TRACE(host);
    // The token is correct here and in the event request below, so the 403 can come only from the
    // Host.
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
  // "/dashboard" is not among kFiles and falls back to index.html, as client-side routes need; the
  // token in the query does not change which file is found.
  for (const std::string& path : std::vector<std::string>{"/", "/dashboard", std::string("/?token=") + kToken}) {
    SCOPED_TRACE(path);
    auto res = Client().Get(path, Host());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const auto script_at = res->body.find("<script>(function");
    ASSERT_NE(script_at, std::string::npos);
    // The script has to stand ahead of the page's own head content, so that the bridge exists
    // before any script of the page runs.
    EXPECT_LT(script_at, res->body.find("<title>"));
    EXPECT_NE(res->body.find("/bridge/call"), std::string::npos);
  }
  auto js = Client().Get("/assets/app.js", Host());
  ASSERT_TRUE(js);
  // Compared whole: the bridge script goes into the page, not into other files.
  EXPECT_EQ(js->body, "console.log('app')");
  EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
}

// Reads the event stream until `stop` says so; answers what was read.
std::string ReadEvents(httplib::Client& client, int port, const std::string& token,
                       std::promise<void>* connected, const std::function<bool(const std::string&)>& stop) {
  // Text accumulates here because a chunk can end in the middle of an event; `stop` therefore sees
  // everything received so far, not just the latest piece.
  std::string received;
  bool signalled = false;
  client.Get(
      "/bridge/events?token=" + token, {{"Host", "127.0.0.1:" + std::to_string(port)}},
      [&](const httplib::Response& res) {
        // Signals when the response head arrives, whatever its status. The flag keeps set_value
        // from being called twice, which would throw.
        if (connected && !signalled) {
          signalled = true;
          connected->set_value();
        }
        return res.status == 200;
      },
      [&](const char* data, std::size_t n) {
        received.append(data, n);
        // Returning false makes httplib abandon the request, which closes the stream from the
        // client's side.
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
    // At most 200 rounds of 10 ms, about 2 seconds; the loop ends as soon as the context carries a
    // runtime.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::promise<void> connected;
  auto connected_f = connected.get_future();
  auto reader = std::async(std::launch::async, [&] {
    httplib::Client c = Client();
    // Waits for the blank line that ends the second event, not just for its name. While "event:
    // second" is absent, the inner find gives npos, the outer search from there finds nothing, and
    // reading goes on.
    return ReadEvents(c, port_, kToken, &connected,
                      [](const std::string& got) { return got.find("\n\n", got.find("event: second")) != std::string::npos; });
  });
  ASSERT_EQ(connected_f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The stream is registered once its handler runs; emitting through a bound call
  // until the first event shows keeps the test free of timing assumptions.
  const std::string bearer = std::string("Bearer ") + kToken;
  std::future_status st = std::future_status::timeout;
  // Up to 100 rounds, each waiting 100 ms for the reader, so events sent before the stream was
  // registered are simply sent again.
  for (int i = 0; i < 100 && st != std::future_status::ready; ++i) {
    ASSERT_TRUE(Call(bearer, {{"object", "App"}, {"method", "Emit"}, {"args", {"first", {{"n", i}}}}}));
    ASSERT_TRUE(Call(bearer, {{"object", "App"}, {"method", "Emit"}, {"args", {"second", "line\nbreak"}}}));
    st = reader.wait_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(st, std::future_status::ready);
  const std::string got = reader.get();
  // The number is left out of the comparison, since it depends on the round in which the stream
  // was registered.
  EXPECT_NE(got.find("event: first\ndata: {\"n\":"), std::string::npos) << got;
  // The line break in the payload travels as the two characters \n of its JSON form. A real one
  // would end the data line and split the event.
  EXPECT_NE(got.find("event: second\ndata: \"line\\nbreak\"\n\n"), std::string::npos) << got;
}

TEST_F(BridgeServerTest, EventsBeforeTheStartHookHasRunAreDropped) {
  std::promise<void> connected;
  // Shared because std::function needs a copyable callable, and a plain future can only be moved.
  auto connected_f = connected.get_future().share();
  // The start hook emits while it runs: the stream is open, yet nothing arrives.
  during_startup_ = [connected_f](const base::Context& ctx) {
    // Holds the hook until the reader has its response head, so the twenty events are emitted
    // while a client is connected. The hook waits for the release only after this returns, so they
    // are emitted before it has finished, whatever the timing.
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
    // The hook may need a moment to return after the release, and events emitted until then are
    // dropped too, hence the repetition.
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
    // The predicate never asks to stop, so the reader relies on the server to end the stream.
    return ReadEvents(c, port_, kToken, &connected, [](const std::string&) { return false; });
  });
  ASSERT_EQ(connected_f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  server_->Stop();
  // Joining shows that Run has returned and makes run_status_ readable here. TearDown then calls
  // Stop a second time and finds nothing left to join.
  runner_.join();
  EXPECT_TRUE(run_status_) << run_status_.error().Text();
  EXPECT_TRUE(stopped_.load());
  EXPECT_TRUE(ShellCtx().Done());
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// --- Hostile requests ---------------------------------------------------------

std::string CallRequest(int port, const std::string& body, const std::string& extra_headers = "") {
  // Each extra header must bring its own "\r\n". They come after the proper Host, which lets a
  // test add a second one, and the length always matches the body.
  return "POST /bridge/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nAuthorization: Bearer " + kToken + "\r\nContent-Type: application/json\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kVersionCall = R"({"object":"App","method":"GetVersion","args":[]})";

TEST_F(BridgeServerTest, OneHostAndOurOwnOriginOnly) {
  Start();
  ReleaseStartup();
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  struct Case {
    std::string name;
    std::string headers;
    int status;
  };
  const std::vector<Case> cases = {
      {"no origin (not a browser page)", "", 200},
      {"our own origin", "Origin: http://" + own + "\r\n", 200},
      {"a second Host after ours", "Host: evil.example\r\n", 403},
      {"our Host twice", "Host: " + own + "\r\n", 403},
      {"a foreign origin", "Origin: http://evil.example\r\n", 403},
      {"our origin over https", "Origin: https://" + own + "\r\n", 403},
      {"a null origin", "Origin: null\r\n", 403},
      {"two origins", "Origin: http://" + own + "\r\nOrigin: http://evil.example\r\n", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection conn(port_);
    ASSERT_TRUE(conn.connected());
    ASSERT_TRUE(conn.Send(CallRequest(port_, kVersionCall, c.headers)));
    EXPECT_EQ(conn.ReadStatus(), c.status) << conn.head();
  }
  // The event stream is a bridge request too.
  RawConnection events(port_);
  // The token and the Host are right, which leaves the foreign Origin as the reason for the 403.
  ASSERT_TRUE(events.Send("GET /bridge/events?token=" + std::string(kToken) + " HTTP/1.1\r\nHost: " + own +
                          "\r\nOrigin: http://evil.example\r\n\r\n"));
  EXPECT_EQ(events.ReadStatus(), 403);
}

TEST_F(BridgeServerTest, DeeplyNestedCallsAreRefusedAndTheServerLivesOn) {
  Start();
  ReleaseStartup();
  // 80000 arrays inside "args", far past the limit of 256. A parser that recursed without a limit
  // would use a stack frame for each level.
  const std::string deep =
      R"({"object":"App","method":"GetVersion","args":[)" + std::string(80000, '[') + std::string(80000, ']') + "]}";
  auto refused = Client().Post("/bridge/call", {{"Host", "127.0.0.1:" + std::to_string(port_)},
                                                {"Authorization", std::string("Bearer ") + kToken}},
                               deep, "application/json");
  ASSERT_TRUE(refused);
  // The refusal is reported like the error of a bound call: HTTP 200 with the error in the body.
  EXPECT_EQ(refused->status, 200);
  EXPECT_EQ(json::parse(refused->body),
            (json{{"error", "bridge: call refused: nested deeper than 256 levels"}, {"code", "validation"}}));
  // An ordinary call afterwards shows that the process survived the nested one.
  auto after = Call(std::string("Bearer ") + kToken, json::parse(kVersionCall));
  ASSERT_TRUE(after);
  EXPECT_EQ(json::parse(after->body), (json{{"result", "9.9.9"}}));
}

TEST_F(BridgeServerTest, BodiesOver16MiBAreRefusedWith413) {
  Start();
  ReleaseStartup();
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  const std::string head = "POST /bridge/call HTTP/1.1\r\nHost: " + own + "\r\nAuthorization: Bearer " + kToken +
                           "\r\nContent-Type: application/json\r\n";
  {
    SCOPED_TRACE("a declared length of 200 MB: refused before any of it is read");
    RawConnection conn(port_);
    // 209715200 is 200 * 1024 * 1024. No body byte follows, so the answer can rest on the declared
    // length alone.
    ASSERT_TRUE(conn.Send(head + "Content-Length: 209715200\r\n\r\n"));
    EXPECT_EQ(conn.ReadStatus(), 413) << conn.head();
    EXPECT_TRUE(conn.ReadsUntilClosed());
  }
  {
    SCOPED_TRACE("a client that asks first hears the refusal instead of 100 Continue");
    RawConnection conn(port_);
    ASSERT_TRUE(conn.Send(head + "Expect: 100-continue\r\nContent-Length: 50000000\r\n\r\n"));
    // ReadStatus reports the first answer on the connection, so an interim 100 would show up here
    // as a mismatch.
    EXPECT_EQ(conn.ReadStatus(), 413) << conn.head();
  }
  {
    SCOPED_TRACE("a chunked body that grows past the cap");
    RawConnection conn(port_);
    ASSERT_TRUE(conn.Send(head + "Transfer-Encoding: chunked\r\n\r\n"));
    // The chunk size is hexadecimal: 100000 is 1048576 bytes, the same number as 0x100000.
    const std::string chunk = "100000\r\n" + std::string(0x100000, 'a') + "\r\n";  // 1 MiB each
    // 17 chunks of 1 MiB exceed the cap by one. The closing zero-length chunk is never sent, so
    // the refusal must come while the body is still unfinished. The loop ends early if the server
    // has already closed.
    for (int i = 0; i < 17 && conn.Send(chunk); ++i) {
    }
    EXPECT_EQ(conn.ReadStatus(), 413) << conn.head();
  }
  // A body of exactly the cap is read and the call runs.
  std::string big = R"({"object":"App","method":"GetVersion","args":[")";
  // The 3 leaves room for the closing quote, bracket and brace. With a cap of 16777216 and a
  // prefix of 47 characters, 16777166 letters are added: 47 + 16777166 + 3 is exactly the cap.
  big.append(kMaxCallBytes - big.size() - 3, 'a');
  big += "\"]}";
  ASSERT_EQ(big.size(), kMaxCallBytes);
  // The client waits as long as a busy machine needs to send and parse 16 MiB.
  httplib::Client patient("127.0.0.1", port_);
  patient.set_read_timeout(300, 0);
  patient.set_write_timeout(300, 0);
  auto at_cap = patient.Post("/bridge/call", {{"Host", own}, {"Authorization", std::string("Bearer ") + kToken}},
                             big, "application/json");
  ASSERT_TRUE(at_cap);
  EXPECT_EQ(at_cap->status, 200);
  EXPECT_EQ(json::parse(at_cap->body), (json{{"result", "9.9.9"}}));
}

// Short reading budgets, so that the tests of slow clients end soon.
class BridgeServerSlowClientTest : public BridgeServerTest {
 protected:
  // The budgets must be set before the base SetUp, which copies them into the server's config.
  void SetUp() override {
    header_read_time_ = std::chrono::milliseconds(1500);
    read_wait_ = std::chrono::milliseconds(3000);
    BridgeServerTest::SetUp();
  }
};

// Forty clients that send their request header a line at a time hold no
// worker; each is cut off once its header takes too long, and a call made
// meanwhile is answered.
TEST_F(BridgeServerSlowClientTest, SlowRequestsCannotHoldTheWorkers) {
  Start();
  ReleaseStartup();
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  std::atomic<int> cut_off{0};
  std::atomic<bool> done{false};
  std::vector<std::jthread> slow;
  for (int i = 0; i < 40; ++i) {
    slow.emplace_back([&, i] {
      RawConnection conn(port_);
      if (!conn.Send("POST /bridge/call HTTP/1.1\r\nHost: " + own + "\r\n")) return;
      // A line every 200 ms never leaves a long silence, so the cut has to come from the 1500 ms
      // allowed for the whole header, after roughly eight lines. All 100 lines would take 20
      // seconds.
      for (int line = 0; line < 100 && !done.load(); ++line) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!conn.Send("X-Slow-" + std::to_string(i) + ": " + std::to_string(line) + "\r\n")) {
          // Counts only clients cut off in mid-header; one whose first Send fails returns
          // uncounted and makes the final comparison with 40 fail.
          ++cut_off;
          return;
        }
      }
    });
  }
  // Long enough for the slow clients to get going, yet well inside their 1500 ms, so the call is
  // made while they are still sending.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(15, 0);
  auto answered = c.Post("/bridge/call", {{"Host", own}, {"Authorization", std::string("Bearer ") + kToken}},
                         kVersionCall, "application/json");
  ASSERT_TRUE(answered) << "the call waited for a worker that never came";
  EXPECT_EQ(json::parse(answered->body), (json{{"result", "9.9.9"}}));
  // The count is final only once every client thread has ended.
  for (auto& t : slow) t.join();
  done.store(true);
  EXPECT_EQ(cut_off.load(), 40) << "every slow request is cut off";
}

// Connections that sent part of a header and went silent wait without a
// worker: with more of them open than there are workers, a call is answered
// while every one of them is still open, and one that finishes its header later
// is answered too.
TEST_F(BridgeServerTest, StalledHeadersHoldNoWorker) {
  Start();
  ReleaseStartup();
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (int i = 0; i < 40; ++i) {
    auto conn = std::make_unique<RawConnection>(port_);
    ASSERT_TRUE(conn->connected());
    // Stops in the middle of a header line, without its line break; the client that resumes later
    // therefore begins with "\r\n".
    ASSERT_TRUE(conn->Send("POST /bridge/call HTTP/1.1\r\nHost: " + own + "\r\nX-Stalled: " + std::to_string(i)));
    stalled.push_back(std::move(conn));
  }
  for (int call = 0; call < 3; ++call) {
    auto answered = Call(std::string("Bearer ") + kToken, json::parse(kVersionCall));
    ASSERT_TRUE(answered) << "the call waited for a worker held by a stalled client";
    EXPECT_EQ(json::parse(answered->body), (json{{"result", "9.9.9"}}));
  }
  int still_open = 0;
  // Each connection adds 1 if it was neither closed nor answered. This relies on the calls above
  // finishing within the default header time of 10 seconds.
  for (auto& conn : stalled) still_open += conn->StillOpen();
  EXPECT_EQ(still_open, 40) << "the calls were answered before any stalled connection was let go";

  // A stalled client that goes on is served.
  ASSERT_TRUE(stalled.front()->Send("\r\nAuthorization: Bearer " + std::string(kToken) +
                                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(kVersionCall.size()) + "\r\n\r\n" + kVersionCall));
  EXPECT_EQ(stalled.front()->ReadStatus(), 200) << stalled.front()->head();
}

// A body is read as long as it keeps coming, however long it takes in all; one
// that stops coming is cut off.
TEST_F(BridgeServerSlowClientTest, BodiesAreBudgetedByProgress) {
  Start();
  ReleaseStartup();
  // 1 MiB in 16 pieces with pauses far shorter than the read wait: longer in
  // all than the read wait, yet well above the floor rate.
  std::string body = R"({"object":"App","method":"GetVersion","args":[")";
  body.append((1u << 20) - body.size() - 3, 'a');
  body += "\"]}";
  {
    RawConnection conn(port_);
    const std::string request = CallRequest(port_, body);
    const std::size_t head = request.size() - body.size();
    ASSERT_TRUE(conn.Send(std::string_view(request).substr(0, head)));
    // 1048576 / 16 is 65536 bytes with no remainder. One piece every 150 ms is about 430 KB a
    // second, against a floor of 64 KiB.
    const std::size_t piece = body.size() / 16;
    for (std::size_t at = 0; at < body.size(); at += piece) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      ASSERT_TRUE(conn.Send(std::string_view(body).substr(at, piece)));
    }
    EXPECT_EQ(conn.ReadStatus(), 200) << conn.head();
  }
  {
    SCOPED_TRACE("a body that stops halfway");
    RawConnection conn(port_);
    const std::string request = CallRequest(port_, body);
    // Sends the header and the first half of the body, then nothing. The 400 is due once the 3
    // second read wait runs out, well before the 20 second receive limit of RawConnection.
    ASSERT_TRUE(conn.Send(std::string_view(request).substr(0, request.size() - body.size() / 2)));
    EXPECT_EQ(conn.ReadStatus(), 400) << conn.head();
    EXPECT_TRUE(conn.ReadsUntilClosed());
  }
}

TEST_F(BridgeServerTest, EventStreamsAreCappedAndCallsStillRun) {
  Start();
  ReleaseStartup();
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  const std::string open = "GET /bridge/events?token=" + std::string(kToken) + " HTTP/1.1\r\nHost: " + own + "\r\n\r\n";
  std::vector<std::unique_ptr<RawConnection>> streams;
  int accepted = 0, refused = 0;
  for (int i = 0; i < 40; ++i) {
    auto conn = std::make_unique<RawConnection>(port_);
    ASSERT_TRUE(conn->Send(open));
    // Reading each status before opening the next stream keeps the count exact: the first 4 get
    // 200 and the other 36 get 503. The connections stay in the vector so that accepted streams
    // remain open.
    const int status = conn->ReadStatus();
    if (status == 200) ++accepted;
    if (status == 503) ++refused;
    streams.push_back(std::move(conn));
  }
  EXPECT_EQ(accepted, kStreams);
  EXPECT_EQ(refused, 40 - kStreams);
  auto call = Call(std::string("Bearer ") + kToken, json::parse(kVersionCall));
  ASSERT_TRUE(call);
  EXPECT_EQ(json::parse(call->body), (json{{"result", "9.9.9"}}));

  // A stream whose client has gone frees its place.
  streams.clear();
  bool reopened = false;
  // The server learns of the closed sockets in its own time, so a new stream is tried for up to
  // 100 rounds with pauses of 50 ms, about 5 seconds.
  for (int i = 0; i < 100 && !reopened; ++i) {
    RawConnection again(port_);
    ASSERT_TRUE(again.Send(open));
    reopened = again.ReadStatus() == 200;
    if (!reopened) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(reopened);
}

}  // namespace
}  // namespace tolvia::shell
