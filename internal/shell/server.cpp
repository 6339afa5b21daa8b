#include "internal/shell/server.hpp"

#include <httplib.h>
#include <gio/gio.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/base/json.hpp"
#include "internal/base/log.hpp"
#include "internal/base/memory.hpp"
#include "internal/shell/bridge_script.hpp"
#include "internal/shell/guarded_server.hpp"

namespace tolvia::shell {

namespace {

constexpr auto kEventWait = std::chrono::milliseconds(250);
constexpr auto kKeepAliveComment = std::chrono::seconds(15);
constexpr int kWorkers = 32;
// Room for the request line and headers on top of the largest call body.
constexpr std::size_t kRequestHeadBytes = 1u << 20;

bool SameText(const std::string& a, const std::string& b) {
  // Compares every byte whatever the first difference, so the time taken tells
  // nothing about the token.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

// One open event stream.
struct Subscriber {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> frames;
};

std::string EventFrame(const std::string& name, const nlohmann::json& payload) {
  std::string clean;
  for (char c : name) clean += (c == '\r' || c == '\n') ? ' ' : c;
  return fmt::format("event: {}\ndata: {}\n\n", clean, base::EncodeCompact(payload));
}

}  // namespace

struct BridgeServer::Impl : public std::enable_shared_from_this<BridgeServer::Impl> {
  Options options;
  ServerConfig config;
  GuardedServer server;
  int port = 0;
  std::atomic<int> open_streams{0};
  std::atomic<bool> stopping{false};
  std::atomic<bool> run_entered{false};
  std::atomic<bool> run_returned{false};
  std::unique_ptr<Lifecycle> lifecycle;
  std::mutex subs_mu;
  std::vector<std::shared_ptr<Subscriber>> subs;

  void Broadcast(const std::string& frame) {
    std::vector<std::shared_ptr<Subscriber>> targets;
    {
      std::lock_guard lock(subs_mu);
      targets = subs;
    }
    for (auto& s : targets) {
      {
        std::lock_guard lock(s->mu);
        s->frames.push_back(frame);
      }
      s->cv.notify_all();
    }
  }

  void WakeAll() {
    std::lock_guard lock(subs_mu);
    for (auto& s : subs) s->cv.notify_all();
  }

  std::string OwnHost() const { return fmt::format("127.0.0.1:{}", port); }

  // Exactly one Host, and it is ours.
  bool HostAllowed(const httplib::Request& req) const {
    return req.get_header_value_count("Host") == 1 && req.get_header_value("Host") == OwnHost();
  }

  // A browser names the page that makes a request in Origin: a bridge request
  // from any page but our own is refused (absent Origin: not a browser page).
  bool OriginAllowed(const httplib::Request& req) const {
    const std::size_t count = req.get_header_value_count("Origin");
    if (count == 0) return true;
    return count == 1 && req.get_header_value("Origin") == "http://" + OwnHost();
  }

  // The checks every request passes before its body is read: 0 when it may go
  // on, else the status it is refused with.
  int Screen(const httplib::Request& req) const {
    if (!HostAllowed(req)) return 403;
    if (req.path.rfind("/bridge/", 0) == 0 && !OriginAllowed(req)) return 403;
    if (req.has_header("Content-Length")) {
      const std::string length = req.get_header_value("Content-Length");
      if (length.empty() || length.size() > 19 || length.find_first_not_of("0123456789") != std::string::npos ||
          std::stoull(length) > kMaxCallBytes) {
        return 413;
      }
    }
    return 0;
  }

  bool BearerAllowed(const httplib::Request& req) const {
    return SameText(req.get_header_value("Authorization"), "Bearer " + config.token);
  }

  bool QueryTokenAllowed(const httplib::Request& req) const {
    return req.has_param("token") && SameText(req.get_param_value("token"), config.token);
  }

  static void Refuse(httplib::Response& res) {
    res.status = 403;
    res.set_content("forbidden\n", "text/plain; charset=utf-8");
  }

  static void RefuseWith(int status, httplib::Response& res) {
    if (status == 403) return Refuse(res);
    res.status = status;
    if (status == 413) {
      res.set_content(fmt::format("request larger than {} bytes\n", kMaxCallBytes), "text/plain; charset=utf-8");
    } else {
      res.set_content("too many event streams\n", "text/plain; charset=utf-8");
    }
    // Part of the request may be unread (413), or the client is to go away (503):
    // end the connection after this answer.
    res.set_header("Connection", "close");
    GuardedServer::CloseAfterAnswer(/*unread_body=*/status == 413);
  }

  void Routes();
};

class ServerRuntime : public Runtime {
 public:
  explicit ServerRuntime(BridgeServer::Impl* impl) : impl_(impl) {}
  void Emit(const std::string& name, const nlohmann::json& payload) override {
    if (!impl_->lifecycle->Started() || impl_->stopping.load()) return;
    impl_->Broadcast(EventFrame(name, payload));
  }
  void OpenURL(const std::string& url) override {
    if (IsBrowsableURL(url)) LaunchDefaultBrowser(url);
  }
  base::Result<std::string> OpenFileDialog(const OpenFileDialogOptions&) override {
    return base::Fail("shell: the file dialog is available in the window only");
  }

 private:
  BridgeServer::Impl* impl_;
};

void BridgeServer::Impl::Routes() {
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (const int status = Screen(req)) {
      RefuseWith(status, res);
      if (status == 403) {
        // Its body, if any, stays unread.
        res.set_header("Connection", "close");
        GuardedServer::CloseAfterAnswer();
      }
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // A client that asks before sending its body hears the refusal first.
  server.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (const int status = Screen(req)) {
      RefuseWith(status, res);
      return status;
    }
    return 100;
  });

  server.Post("/bridge/call", [this](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& read_body) {
    if (!BearerAllowed(req)) {
      // The body stays unread.
      res.set_header("Connection", "close");
      GuardedServer::CloseAfterAnswer();
      return Refuse(res);
    }
    std::string body;
    bool too_large = false;
    const bool read = read_body([&](const char* data, std::size_t size) {
      if (body.size() + size > kMaxCallBytes) {
        too_large = true;
        return false;
      }
      body.append(data, size);
      return true;
    });
    if (too_large) return RefuseWith(413, res);
    if (!read) {
      res.status = 400;
      res.set_header("Connection", "close");
      GuardedServer::CloseAfterAnswer();
      res.set_content("incomplete request\n", "text/plain; charset=utf-8");
      return;
    }
    {
      const nlohmann::json answer = HandleCallEnvelope(*options.bindings, body);
      res.set_header("Cache-Control", "no-store");
      res.set_content(base::EncodeCompact(answer), "application/json");
    }
    // What the call freed goes back to the system now, and the main thread
    // takes over what its reading threads left.
    std::string().swap(body);
    base::ReturnThreadMemory();
    base::AskForMemoryUpkeep();
  });

  server.Get("/bridge/events", [this](const httplib::Request& req, httplib::Response& res) {
    if (!QueryTokenAllowed(req)) return Refuse(res);
    if (open_streams.fetch_add(1) >= config.max_event_streams) {
      open_streams.fetch_sub(1);
      return RefuseWith(503, res);
    }
    auto sub = std::make_shared<Subscriber>();
    {
      std::lock_guard lock(subs_mu);
      subs.push_back(sub);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Accel-Buffering", "no");
    auto last_write = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, sub, last_write](std::size_t, httplib::DataSink& sink) {
          // An open stream holds a pool thread: wait in short steps so that Stop
          // is seen promptly, and end the stream when the client has gone.
          std::deque<std::string> ready;
          {
            std::unique_lock lock(sub->mu);
            sub->cv.wait_for(lock, kEventWait, [&] { return !sub->frames.empty() || stopping.load(); });
            ready.swap(sub->frames);
          }
          if (stopping.load()) {
            sink.done();
            return false;
          }
          for (const auto& frame : ready) {
            if (!sink.write(frame.data(), frame.size())) return false;
            *last_write = std::chrono::steady_clock::now();
          }
          if (ready.empty() && std::chrono::steady_clock::now() - *last_write >= kKeepAliveComment) {
            static constexpr char kPing[] = ": keep-alive\n\n";
            if (!sink.write(kPing, sizeof kPing - 1)) return false;
            *last_write = std::chrono::steady_clock::now();
          }
          return sink.is_writable();
        },
        [this, sub](bool) {
          {
            std::lock_guard lock(subs_mu);
            std::erase(subs, sub);
          }
          open_streams.fetch_sub(1);
        });
  });

  server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    const Asset* asset = options.assets.Resolve(req.path);
    if (!asset) {
      res.status = 404;
      res.set_content("not found\n", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    if (asset->path == "index.html") {
      // The first address carries the token: keep it out of referrers.
      res.set_header("Referrer-Policy", "no-referrer");
      res.set_header("Cache-Control", "no-store");
      res.set_content(InjectScript(asset->bytes, HttpBridgeScript()), std::string(asset->mime));
      return;
    }
    res.set_content(std::string(asset->bytes), std::string(asset->mime));
  });
}

BridgeServer::BridgeServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BridgeServer::~BridgeServer() {
  Stop();
}

base::Result<std::unique_ptr<BridgeServer>> BridgeServer::Bind(Options options, ServerConfig config) {
  if (!options.bindings) return base::Fail("bridge server: no bound objects");
  if (config.token.empty()) return base::Fail("bridge server: empty token");
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->config = std::move(config);
  impl->lifecycle = std::make_unique<Lifecycle>(impl->options.on_startup, impl->options.on_shutdown);
  impl->server.set_keep_alive_timeout(2);
  impl->server.set_payload_max_length(kMaxCallBytes);
  ConnectionLimits limits;
  limits.workers = kWorkers;
  limits.header_read_time = impl->config.header_read_time;
  limits.read_wait = impl->config.read_wait;
  limits.min_read_rate = impl->config.min_read_rate;
  limits.request_bytes = kMaxCallBytes + kRequestHeadBytes;
  limits.keep_alive_wait = std::chrono::seconds(2);
  impl->server.SetLimits(limits);
  // Replies go out at once: without this a kept-alive connection's reply waits
  // for the client's delayed acknowledgement (about 40 ms a call). Set on the
  // listener, it is inherited by every connection it accepts.
  impl->server.set_tcp_nodelay(true);
  impl->Routes();
  if (impl->config.port == 0) {
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    if (impl->port <= 0) return base::Fail("bridge server: cannot bind 127.0.0.1");
  } else {
    if (!impl->server.bind_to_port("127.0.0.1", impl->config.port)) {
      return base::Fail(fmt::format("bridge server: cannot bind 127.0.0.1:{}", impl->config.port));
    }
    impl->port = impl->config.port;
  }
  impl->server.WidenBacklog();
  return std::unique_ptr<BridgeServer>(new BridgeServer(std::move(impl)));
}

int BridgeServer::Port() const { return impl_->port; }

std::string BridgeServer::Address() const {
  return fmt::format("http://127.0.0.1:{}/?token={}", impl_->port, impl_->config.token);
}

base::Status BridgeServer::Run() {
  if (impl_->run_entered.exchange(true)) return base::Fail("bridge server: already run");
  impl_->lifecycle->Start(std::make_shared<ServerRuntime>(impl_.get()));
  bool ok = true;
  if (!impl_->stopping.load()) ok = impl_->server.listen_after_bind();
  impl_->run_returned.store(true);
  impl_->lifecycle->Stop();
  if (!ok && !impl_->stopping.load()) return base::Fail("bridge server: listening failed");
  return base::Ok();
}

void BridgeServer::Stop() {
  if (impl_->stopping.exchange(true)) return;
  impl_->WakeAll();
  // Run sets run_entered before it looks at stopping, so either it sees the
  // stop and never listens, or the listener is (about to be) running here.
  if (!impl_->run_entered.load()) return;
  while (!impl_->server.is_running() && !impl_->run_returned.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  impl_->server.stop();
}

void LaunchDefaultBrowser(const std::string& url) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
    base::log::Default()->Error("open url failed", {{"error", err ? err->message : "unknown"}});
    if (err) g_error_free(err);
  }
}

}  // namespace tolvia::shell
