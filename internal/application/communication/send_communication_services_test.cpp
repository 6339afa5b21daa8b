// A communication sent through the real queue sender to the local queue
// service, behind a proxy that delivers every request and withholds the
// answers: when the batch is aborted with its answers outstanding, those
// messages count as sent (unconfirmed), none as failed, the summary line says
// how many are unconfirmed, and the queue really holds them all.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "internal/application/communication/batch_manager.hpp"
#include "internal/application/communication/send_communication.hpp"
#include "internal/application/communication/variable_resolver.hpp"
#include "internal/application/ports/sender_registry.hpp"
#include "internal/base/json.hpp"
#include "internal/base/log.hpp"
#include "internal/base/text.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/infrastructure/sqs/client.hpp"
#include "internal/infrastructure/sqs/cloud_api.hpp"
#include "internal/infrastructure/sqs/email_sender.hpp"
#include "internal/infrastructure/templates/email_renderer.hpp"
#include "internal/testsupport/fixed_clock.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::application::communication {
namespace {

// Reads one HTTP message (head and body) from `fd` into `out`; false when the
// peer closed first. The body's length comes from Content-Length, from the
// chunked form's last chunk, or, without either, from the end of the stream.
bool ReadMessage(int fd, std::string& out) {
  out.clear();
  char buf[8192];
  std::size_t head_end = std::string::npos;
  while (head_end == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
    head_end = out.find("\r\n\r\n");
  }
  const std::string head = base::ToLower(out.substr(0, head_end));
  const std::size_t body_start = head_end + 4;
  std::optional<std::size_t> length;
  if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
    length = std::stoul(head.substr(at + 17));
  }
  const bool chunked = head.find("transfer-encoding: chunked") != std::string::npos;
  for (;;) {
    if (length && out.size() >= body_start + *length) return true;
    if (chunked && out.size() >= body_start + 5 && out.ends_with("0\r\n\r\n")) return true;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return !length && !chunked;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

int ConnectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A loopback proxy in front of the queue service: each request is forwarded
// and the service's answer read, then held back from the caller, whose
// connection stays open without an answer. Whoever waits is woken at every
// answer held.
class AnswerWithholdingProxy {
 public:
  explicit AnswerWithholdingProxy(int upstream_port) : upstream_port_(upstream_port) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listen_fd_, 16), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::jthread([this] { Accept(); });
  }
  ~AnswerWithholdingProxy() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_ = std::jthread();
    {
      std::lock_guard lock(mu_);
      for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
    }
    servers_.clear();  // joins
    for (int fd : clients_) ::close(fd);
    ::close(listen_fd_);
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Waits until `n` answers are held; the guard only keeps a broken run from
  // hanging. Answers how many are held.
  int WaitForHeld(int n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::minutes(2), [&] { return held_ >= n; });
    return held_;
  }

 private:
  void Accept() {
    for (;;) {
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      std::lock_guard lock(mu_);
      clients_.push_back(fd);
      servers_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int client) {
    std::string request;
    while (ReadMessage(client, request)) {
      int upstream = ConnectLoopback(upstream_port_);
      if (upstream < 0) return;
      std::string answer;
      const bool answered = WriteAll(upstream, request) && ReadMessage(upstream, answer);
      ::close(upstream);
      if (!answered) return;
      std::lock_guard lock(mu_);
      ++held_;
      cv_.notify_all();
    }
  }

  int upstream_port_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  int held_ = 0;
  std::vector<int> clients_;
  std::vector<std::jthread> servers_;
  std::jthread acceptor_;
};

int PortOf(const std::string& url) {
  const auto colon = url.rfind(':');
  return std::stoi(url.substr(colon + 1));
}

TEST(SendCommunicationOnTheQueue, LostAnswersCountAsSentUnconfirmedAndTheQueueHoldsThem) {
  TOLVIA_REQUIRE_SERVICES();
  auto config = cloud::LoadDefaultConfig();
  ASSERT_TRUE(config) << config.error().Text();
  auto direct = std::make_shared<const cloud::SQSClient>(*config);
  auto created = direct->CreateQueue(base::Background(), {{"QueueName", testsupport::UniqueName("tolvia-lost")}});
  ASSERT_TRUE(created) << created.error().Text();
  const std::string queue_url = base::JsonString(*created, "QueueUrl");

  {
    AnswerWithholdingProxy proxy(PortOf(direct->endpoint()));
    auto through = std::make_shared<const cloud::SQSClient>(*config, proxy.Url());
    auto client = std::make_shared<const infrastructure::sqs::Client>(
        std::make_shared<infrastructure::sqs::CloudSQSAPI>(through), infrastructure::sqs::Config{queue_url});
    auto registry = ports::NewSenderRegistry();
    registry->Register(infrastructure::sqs::NewEmailSender(client, nullptr, ""));
    auto manager = std::make_shared<BatchManager>();
    auto use_case =
        NewSendCommunication({registry, infrastructure::templates::NewEmailRenderer(), manager,
                              NewVariableResolver(nullptr, nullptr, nullptr, testsupport::NewFixedClock(2025, 3, 10)),
                              nullptr});

    // Two workers of ten recipients each: two batch calls, both under way at once.
    SendCommInput in;
    in.BatchID = "COMM-lost";
    in.TenantID = "t1";
    in.Channel = "email";
    in.Subject = "Aviso de la comunidad";
    in.BodyMD = "Hola, hay **reunión** el sábado.";
    for (int i = 0; i < 20; ++i) {
      in.Recipients.push_back({i, "H" + std::to_string(i), "owner" + std::to_string(i) + "@example.com", "Dueño"});
    }
    in.WorkerCount = 2;

    base::log::ScopedCapture capture(base::log::Level::kInfo);
    auto progress = use_case->Execute(base::Background(), in);
    ASSERT_TRUE(progress) << progress.error().Text();
    ASSERT_EQ(proxy.WaitForHeld(2), 2) << "both calls reached the queue";
    ASSERT_TRUE(manager->Abort("t1", "COMM-lost"));

    std::vector<SendProgress> records;
    while (auto p = (*progress)->Receive()) records.push_back(std::move(*p));
    ASSERT_FALSE(records.empty());
    const SendProgress& last = records.back();
    EXPECT_EQ(last.status, "aborted");
    EXPECT_EQ(last.sent, 20) << "a message whose answer was lost is not called failed";
    EXPECT_EQ(last.failed, 0);
    EXPECT_TRUE(last.errors.empty());

    auto summary = capture.sink().Find("communication batch finished");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].level, base::log::Level::kWarn);
    EXPECT_EQ(summary[0].Get("sent"), "20");
    EXPECT_EQ(summary[0].Get("failed"), "0");
    EXPECT_EQ(summary[0].Get("unconfirmed"), "20");
  }

  // The queue holds every message (read straight from the service).
  std::set<std::string> recipients;
  for (int round = 0; round < 60 && recipients.size() < 20; ++round) {
    auto got = direct->ReceiveMessage(base::Background(), {{"QueueUrl", queue_url},
                                                           {"MaxNumberOfMessages", 10},
                                                           {"WaitTimeSeconds", 1},
                                                           {"VisibilityTimeout", 120}});
    ASSERT_TRUE(got) << got.error().Text();
    if (auto it = got->find("Messages"); it != got->end()) {
      for (const auto& m : *it) {
        auto body = base::ParseJson(base::JsonString(m, "Body"));
        ASSERT_TRUE(body);
        recipients.insert(base::JsonString(*body, "recipient"));
      }
    }
  }
  EXPECT_EQ(recipients.size(), 20u);
  (void)direct->DeleteQueue(base::Background(), {{"QueueUrl", queue_url}});
}

}  // namespace
}  // namespace tolvia::application::communication
