// The JSON-protocol clients against a local HTTP server: wire format, signing,
// error decoding, retries, cancellation and connection reuse.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/cloud/cognito.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/cloud/sigv4.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/fake/http_client.hpp"

namespace tolvia::cloud {
namespace {

using base::Json;
using namespace std::chrono_literals;

// One request as the server received it, copied out of the library's request object so that a test
// can look at it after the handler has returned.
struct Seen {
  // When a header name is repeated, the value handled last replaces the earlier ones.
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  // The client's end of the TCP connection; two requests with the same port came over the same
  // connection.
  int remote_port = 0;
};

// The defaults form a successful answer with an empty JSON object, so a test that scripts nothing
// still gets calls that succeed.
struct Reply {
  int status = 200;
  std::string body = "{}";
  Headers headers;
};

// A loopback HTTP server that answers a script of replies (the last one repeats)
// and records every request.
class TestServer {
 public:
  // The port is bound before the thread starts, so Endpoint() is valid once the constructor
  // returns. The wait for is_running() makes sure that the server is already serving then, and
  // that a quick destruction finds a running server to stop.
  TestServer() {
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind() blocks until stop() is called, so it needs a thread of its own.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }

  // The order matters: handlers held by Hang() are released first, because the listening thread
  // waits for its workers on the way out and the join would otherwise last until their 20 s wait
  // ends.
  ~TestServer() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Replaces the script and starts it from the first reply. The recorded requests stay, so
  // Requests() goes on counting across scripts.
  void Script(std::vector<Reply> replies) {
    std::lock_guard lock(mu_);
    replies_ = std::move(replies);
    next_ = 0;
  }
  // Requests hang (until the server closes) instead of being answered.
  void Hang() {
    std::lock_guard lock(mu_);
    hang_ = true;
  }
  // Each answer echoes the request body.
  void Echo() {
    std::lock_guard lock(mu_);
    echo_ = true;
  }

  // Returns a copy taken under the lock, since handlers on the server's threads may append while
  // the test reads.
  std::vector<Seen> Requests() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  // Runs on the server's worker threads and holds mu_ throughout, except while waiting in hang
  // mode. The request is recorded before an answer is chosen, so a client that has its answer can
  // rely on finding the request in Requests(). Hanging goes before echoing, and echoing before the
  // script.
  void Handle(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mu_);
    Seen s;
    for (const auto& [name, value] : req.headers) {
      std::string lower;
      // The cast to unsigned char is needed because tolower is undefined for negative char values.
      for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      s.headers[lower] = value;
    }
    s.body = req.body;
    s.remote_port = req.remote_port;
    seen_.push_back(std::move(s));
    if (hang_) {
      // The wait gives up mu_, so a test can still call Requests() while a request hangs, and the
      // destructor can set released_. The 20 s limit keeps a handler from blocking forever.
      cv_.wait_for(lock, 20s, [this] { return released_; });
      res.status = 500;
      return;
    }
    if (echo_) {
      res.set_content(req.body, "application/x-amz-json-1.0");
      return;
    }
    // The index is held at the last reply: with two replies, the third request has next_ = 2 and
    // min(2, 1) picks the second again. An empty script is handled first because size() - 1 would
    // wrap around.
    Reply reply = replies_.empty() ? Reply{} : replies_[std::min(next_, replies_.size() - 1)];
    ++next_;
    res.status = reply.status;
    for (const auto& [n, v] : reply.headers) res.set_header(n, v);
    res.set_content(reply.body, "application/x-amz-json-1.0");
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Guards the mode flags, the script and the recorded requests, which the test's thread and the
  // server's workers share.
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  bool hang_ = false;
  bool echo_ = false;
  std::vector<Reply> replies_;
  std::size_t next_ = 0;
  std::vector<Seen> seen_;
};

// A loopback HTTP/1.1 server that keeps connections open and closes the
// connection of the requests it is told to (counted from 1 over all
// connections) after reading them, without an answer; every other request gets
// `reply`. A test of what a client makes of a request that may have been
// carried out while its answer never came.
class DroppingServer {
 public:
  // Opens the listening socket and starts a thread that accepts connections, each served by a
  // thread of its own. Connections are therefore independent, while requests are numbered across
  // all of them.
  DroppingServer(std::set<int> drop, Reply reply) : drop_(std::move(drop)), reply_(std::move(reply)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves the port at 0, which lets the kernel choose a free one;
    // getsockname() then reads back the port it chose.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listen_fd_, 16), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        int fd = ::accept(listen_fd_, nullptr, nullptr);
        // accept() fails once the destructor has shut the listening socket down, and that ends
        // this thread.
        if (fd < 0) return;
        std::lock_guard lock(mu_);
        fds_.push_back(fd);
        servers_.emplace_back([this, fd] { Serve(fd); });
      }
    });
  }
  ~DroppingServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    // After this join nobody adds to fds_ or servers_, so the loops below reach every connection
    // that was accepted.
    acceptor_.join();
    {
      std::lock_guard lock(mu_);
      // Shutting a connection down wakes a Serve() that is blocked in recv(), which then returns 0
      // and lets the thread finish.
      for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : servers_) t.join();
    // Descriptors are closed only after their threads are joined; closing earlier would free the
    // number for reuse while a thread could still read from it.
    for (int fd : fds_) ::close(fd);
    ::close(listen_fd_);
  }
  std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  // Handles the requests of one connection in turn until the peer closes it, a request is to be
  // dropped or a send fails. It reads each request completely before deciding, so a dropped
  // request has really arrived.
  void Serve(int fd) {
    // Lives across requests because one recv() may bring the start of the next request along with
    // the end of this one.
    std::string in;
    char buf[4096];
    for (;;) {
      std::size_t head_end;
      while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        in.append(buf, static_cast<std::size_t>(n));
      }
      std::string head = in.substr(0, head_end);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t length = 0;
      // The head is in lower case by now, so any spelling of the header matches. The offset 15 is
      // the length of "content-length:", and stoul skips the space after it: "content-length: 42"
      // gives 42. Without the header the body counts as empty.
      if (auto at = head.find("content-length:"); at != std::string::npos) length = std::stoul(head.substr(at + 15));
      // The 4 is the blank line that ends the head. With a head of 120 bytes and a body of 30,
      // reading goes on until 154 bytes are there.
      while (in.size() < head_end + 4 + length) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        in.append(buf, static_cast<std::size_t>(n));
      }
      // Removes exactly this request, leaving any bytes of the next one at the front of the
      // buffer.
      in.erase(0, head_end + 4 + length);
      int number;
      {
        std::lock_guard lock(mu_);
        // Taken under the lock so that two connections cannot get the same number; this is the
        // number that drop_ is matched against.
        number = ++requests_;
      }
      // The descriptor is only shut down here, not closed. It stays in fds_, and the destructor
      // closes it once this thread has been joined.
      if (drop_.count(number) > 0) {
        ::shutdown(fd, SHUT_RDWR);
        return;
      }
      std::string answer = "HTTP/1.1 " + std::to_string(reply_.status) + " X\r\nContent-Type: application/x-amz-json-1.0\r\n";
      for (const auto& [n, v] : reply_.headers) answer += n + ": " + v + "\r\n";
      // The length tells the client where the body ends, so it does not need the connection to
      // close and can use it again.
      answer += "Content-Length: " + std::to_string(reply_.body.size()) + "\r\n\r\n" + reply_.body;
      // MSG_NOSIGNAL turns a write to a connection the client has closed into an error return;
      // otherwise SIGPIPE could end the whole test process.
      if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) return;
    }
  }

  // drop_ and reply_ are const, so the connection threads read them without taking mu_.
  const std::set<int> drop_;
  const Reply reply_;
  int listen_fd_ = -1;
  int port_ = 0;
  mutable std::mutex mu_;
  int requests_ = 0;
  std::vector<int> fds_;
  std::vector<std::thread> servers_;
  std::thread acceptor_;
};

// A configuration with fixed credentials and a new HTTP client on each call. The three attempts
// are what the tests below count when retries run out, and the delays of a few milliseconds keep
// those tests quick.
Config TestConfig(Credentials creds = {.access_key_id = "AKIDTEST",
                                       .secret_access_key = "secret",
                                       .session_token = "",
                                       .expires = std::nullopt}) {
  Config config;
  config.region = "us-east-1";
  config.credentials = std::make_shared<StaticCredentialsProvider>(std::move(creds));
  config.http = NewHttpClient();
  config.retry = RetryPolicy{.max_attempts = 3, .base_delay = 1ms, .max_delay = 5ms};
  return config;
}

// Also passed to GetItem and DeleteItem: the test servers do not check whether a body suits its
// operation.
Json SomeItem() {
  return {{"TableName", "t"}, {"Item", {{"PK", {{"S", "a"}}}, {"SK", {{"S", "b"}}}}}};
}

// Sends one request through each kind of client and checks what arrived. All four clients share a
// configuration with credentials and a session token, so an unsigned request shows that the
// operation decides about signing, not a lack of credentials.
TEST(JsonProtocol, WireFormatAndSigningPerService) {
  TestServer server;
  Config config = TestConfig({.access_key_id = "AKIDTEST",
                              .secret_access_key = "secret",
                              .session_token = "session-token",
                              .expires = std::nullopt});
  DynamoDBClient ddb(config, server.Endpoint());
  CognitoIdentityProviderClient idp(config, server.Endpoint());
  CognitoIdentityClient identity(config, server.Endpoint());
  SQSClient sqs(config, server.Endpoint());

  struct Case {
    const char* name;
    std::function<base::Result<Json>()> call;
    const char* target;
    const char* content_type;
    const char* signing_service;  // nullptr: unsigned
  };
  const Json request = {{"k", "v"}};
  std::vector<Case> cases = {
      {"PutItem", [&] { return ddb.PutItem(base::Background(), request); }, "DynamoDB_20120810.PutItem",
       "application/x-amz-json-1.0", "dynamodb"},
      {"TransactWriteItems", [&] { return ddb.TransactWriteItems(base::Background(), request); },
       "DynamoDB_20120810.TransactWriteItems", "application/x-amz-json-1.0", "dynamodb"},
      {"InitiateAuth", [&] { return idp.InitiateAuth(base::Background(), request); },
       "AWSCognitoIdentityProviderService.InitiateAuth", "application/x-amz-json-1.1", nullptr},
      {"VerifySoftwareToken", [&] { return idp.VerifySoftwareToken(base::Background(), request); },
       "AWSCognitoIdentityProviderService.VerifySoftwareToken", "application/x-amz-json-1.1", nullptr},
      {"AdminCreateUser", [&] { return idp.AdminCreateUser(base::Background(), request); },
       "AWSCognitoIdentityProviderService.AdminCreateUser", "application/x-amz-json-1.1", "cognito-idp"},
      {"GetId", [&] { return identity.GetId(base::Background(), request); }, "AWSCognitoIdentityService.GetId",
       "application/x-amz-json-1.1", nullptr},
      {"SendMessageBatch", [&] { return sqs.SendMessageBatch(base::Background(), request); },
       "AmazonSQS.SendMessageBatch", "application/x-amz-json-1.0", "sqs"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    auto result = c.call();
    ASSERT_TRUE(result.has_value()) << result.error().Text();
    auto seen = server.Requests();
    // The server is shared by the rows and keeps its records, so the count also shows that each
    // call sent exactly one request.
    ASSERT_EQ(seen.size(), i + 1);
    const Seen& s = seen.back();
    EXPECT_EQ(s.headers.at("x-amz-target"), c.target);
    EXPECT_EQ(s.headers.at("content-type"), c.content_type);
    EXPECT_EQ(Json::parse(s.body), request);
    if (c.signing_service == nullptr) {
      EXPECT_FALSE(s.headers.contains("authorization"));
      EXPECT_FALSE(s.headers.contains("x-amz-security-token"));
      continue;
    }
    ASSERT_TRUE(s.headers.contains("authorization"));
    EXPECT_EQ(s.headers.at("x-amz-security-token"), "session-token");
    const std::string& auth = s.headers.at("authorization");
    // The credential scope starts with the day, which is the first eight characters of the
    // x-amz-date form yyyymmddThhmmssZ. Taking it from the received header keeps the check right
    // when the test runs across midnight.
    EXPECT_NE(auth.find("Credential=AKIDTEST/" + s.headers.at("x-amz-date").substr(0, 8) + "/us-east-1/" +
                        c.signing_service + "/aws4_request"),
              std::string::npos)
        << auth;
    // Signature Version 4 lists the signed header names in lower case, sorted and joined by
    // semicolons. The security token is among them because these credentials have one.
    EXPECT_NE(auth.find("SignedHeaders=content-type;host;x-amz-date;x-amz-security-token;x-amz-target"),
              std::string::npos)
        << auth;

    // The server can verify the signature from what it received: the Host the
    // client sent is the one it signed.
    HttpRequest received{.method = "POST", .url = server.Endpoint() + "/", .headers = {}, .body = s.body};
    // These are the five headers named in SignedHeaders, with the values that the server received
    // rather than those the client meant to send.
    for (const char* h : {"content-type", "host", "x-amz-date", "x-amz-security-token", "x-amz-target"}) {
      received.headers.emplace_back(h, s.headers.at(h));
    }
    // The signature depends on the signing time, so the time is read back from the request instead
    // of from the clock. timegm() takes the fields as UTC; mktime() would shift them by the local
    // time zone.
    std::tm tm{};
    strptime(s.headers.at("x-amz-date").c_str(), "%Y%m%dT%H%M%SZ", &tm);
    auto when = std::chrono::system_clock::from_time_t(timegm(&tm));
    SigningParts expected = ComputeSignature(received,
                                             {.access_key_id = "AKIDTEST",
                                              .secret_access_key = "secret",
                                              .session_token = "session-token",
                                              .expires = std::nullopt},
                                             "us-east-1", c.signing_service, when);
    EXPECT_EQ(auth, expected.authorization);
  }
}

// Checks the code, message and text made from several shapes of error answer, and that they are
// still found after a caller has wrapped the error.
TEST(JsonProtocol, ServiceErrorsAreDecoded) {
  struct Case {
    const char* name;
    Reply reply;
    const char* code;
    const char* message;
    // nullptr where the full text is not compared.
    const char* text;
  };
  // The code is cut out of longer forms: what follows '#' in the __type member, or what precedes
  // ':' in the header. The second row has both sources and the header wins over "Other". A body
  // that is not JSON becomes the message itself, under the code UnknownError. The request ID
  // appears in the text only in the row whose reply carries one.
  std::vector<Case> cases = {
      {"namespaced __type",
       {400,
        R"({"__type":"com.amazonaws.dynamodb.v20120810#ConditionalCheckFailedException",)"
        R"("message":"The conditional request failed"})",
        {{"x-amzn-RequestId", "req-1"}}},
       "ConditionalCheckFailedException", "The conditional request failed",
       "operation error DynamoDB: PutItem, https response error StatusCode: 400, RequestID: req-1, api error "
       "ConditionalCheckFailedException: The conditional request failed"},
      {"header code with suffix wins",
       {400, R"({"__type":"Other","Message":"bad key"})",
        {{"x-amzn-ErrorType", "ValidationException:http://internal.amazon.com/coral/com.amazon.coral.validate/"}}},
       "ValidationException", "bad key",
       "operation error DynamoDB: PutItem, https response error StatusCode: 400, api error ValidationException: "
       "bad key"},
      {"capitalised Message", {400, R"({"__type":"NotAuthorizedException","Message":"Incorrect"})", {}},
       "NotAuthorizedException", "Incorrect", nullptr},
      {"code member", {403, R"({"code":"AccessDenied","message":"no"})", {}}, "AccessDenied", "no", nullptr},
      {"not JSON", {404, "<html>not found</html>", {}}, "UnknownError", "<html>not found</html>", nullptr},
  };
  TestServer server;
  Config config = TestConfig();
  // With a single attempt each scripted reply is used once, whatever its status or code.
  config.retry.max_attempts = 1;
  DynamoDBClient ddb(config, server.Endpoint());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Script({c.reply});
    auto result = ddb.PutItem(base::Background(), SomeItem());
    ASSERT_FALSE(result.has_value());
    // Callers add context to errors, so the service error has to be found through an outer layer
    // and not just at the top.
    base::Error wrapped = base::Wrap(result.error(), "payment create failed");
    const ServiceError* se = AsServiceError(wrapped);
    ASSERT_NE(se, nullptr);
    EXPECT_EQ(se->code, c.code);
    EXPECT_EQ(se->message, c.message);
    EXPECT_EQ(se->http_status, c.reply.status);
    EXPECT_EQ(se->operation, "PutItem");
    EXPECT_EQ(se->body, c.reply.body);
    EXPECT_TRUE(IsErrorCode(wrapped, c.code));
    EXPECT_FALSE(IsErrorCode(wrapped, "SomethingElse"));
    if (c.text) {
      EXPECT_EQ(result.error().Text(), c.text);
    }
  }
  // UnknownError is the code given to a service answer that could not be decoded. An error with no
  // service answer behind it must not match that code.
  EXPECT_FALSE(IsErrorCode(base::Error::New("plain"), "UnknownError"));
}

// Counts the requests that reach the server to tell a retried failure from a final one.
TEST(JsonProtocol, RetriesFaultsAndThrottlingButNotRefusals) {
  const std::string ccf = R"({"__type":"x#ConditionalCheckFailedException","message":"failed"})";
  const std::string validation = R"({"__type":"x#ValidationException","message":"bad"})";
  const std::string throttled = R"({"__type":"x#ProvisionedThroughputExceededException","message":"slow down"})";
  const std::string boom = R"({"__type":"x#InternalServerError","message":"boom"})";
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    bool ok;
    std::size_t requests;
  };
  // The final failures are followed by a scripted success, so a wrong retry would show in both the
  // outcome and the count. Throttling arrives with status 400 just like the refusals, so the
  // status alone cannot decide. The 503 replies have no body, so there the status must be enough.
  // The single 500 reply repeats, which uses up all three attempts.
  std::vector<Case> cases = {
      {"500 then success", {{500, boom, {}}, {200, R"({"Item":{}})", {}}}, true, 2},
      {"two 503 then success", {{503, "", {}}, {503, "", {}}, {200, "{}", {}}}, true, 3},
      {"throttled then success", {{400, throttled, {}}, {200, "{}", {}}}, true, 2},
      {"500 every time gives up after 3", {{500, boom, {}}}, false, 3},
      {"condition failure is final", {{400, ccf, {}}, {200, "{}", {}}}, false, 1},
      {"validation error is final", {{400, validation, {}}, {200, "{}", {}}}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row, because the recorded requests are not cleared by a new script.
    TestServer server;
    server.Script(c.replies);
    DynamoDBClient ddb(TestConfig(), server.Endpoint());
    auto result = ddb.PutItem(base::Background(), SomeItem());
    EXPECT_EQ(result.has_value(), c.ok) << (result ? "" : result.error().Text());
    EXPECT_EQ(server.Requests().size(), c.requests);
  }

  TestServer server;
  server.Script({{500, boom, {}}});
  DynamoDBClient ddb(TestConfig(), server.Endpoint());
  auto result = ddb.GetItem(base::Background(), SomeItem());
  ASSERT_FALSE(result.has_value());
  // When the attempts run out, their number stands in front of the last failure, and the service's
  // code can still be read from the error.
  EXPECT_EQ(result.error().Text(),
            "operation error DynamoDB: GetItem, exceeded maximum number of attempts, 3: https response error "
            "StatusCode: 500, api error InternalServerError: boom");
  EXPECT_TRUE(IsErrorCode(result.error(), "InternalServerError"));
}

TEST(JsonProtocol, TransportFaultsAreRetriedThenReported) {
  std::string endpoint;
  {
    TestServer closed;  // a port that nothing listens on once the server is gone
    endpoint = closed.Endpoint();
  }
  // No server is left to count requests, so the attempts are counted at the HTTP client.
  auto counting = std::make_shared<testsupport::fake::CountingHttpClient>();
  Config config = TestConfig();
  config.http = counting;
  SQSClient sqs(config, endpoint);
  // A queue send is normally not repeated, but a refused connection proves that nothing was sent,
  // so here it gets all three attempts.
  auto result = sqs.SendMessage(base::Background(), {{"QueueUrl", "q"}, {"MessageBody", "b"}});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(counting->Calls(), 3);
  EXPECT_NE(base::As<TransportError>(result.error()), nullptr);
  // rfind() from position 0 tests for a prefix. What follows it is the transport's own wording,
  // which the test leaves open.
  EXPECT_EQ(result.error().Text().rfind("operation error SQS: SendMessage, exceeded maximum number of attempts, 3: "
                                        "https request failed: ",
                                        0),
            0u)
      << result.error().Text();
  EXPECT_EQ(AsServiceError(result.error()), nullptr);
}

// A request that may have reached the service and got no answer is sent
// again only by a caller that allows it: never a queue send, whose message
// would be queued twice, whether the answer was cut off on a new connection,
// on one reused from an earlier call (where the HTTP library itself would
// send it again on a fresh connection), or never came within the client's
// time-out. A request that surely never left is still retried.
TEST(JsonProtocol, ASendThatMayHaveArrivedIsNotSentAgainUnlessAllowed) {
  using Loss = testsupport::AnswerLosingProxy::Loss;
  struct Case {
    const char* name;
    bool queue_send;     // SendMessage (sent once at most), else PutItem (resent)
    int passed_first;    // earlier calls answered on the same connection
    Loss loss;
    int lost;            // answers lost, in a row (-1: all)
    bool ok;
    std::size_t arrived;  // requests of the lossy call that reached the service
  };
  // The arrived column follows from the resend rule. A store write that loses one answer arrives
  // twice, the second time with an answer; one that loses every answer arrives three times, once
  // per attempt. A queue send arrives once however its answer is lost.
  const std::vector<Case> cases = {
      {"queue send, answer cut off", true, 0, Loss::kDrop, -1, false, 1},
      {"queue send, answer cut off on a reused connection", true, 1, Loss::kDrop, 1, false, 1},
      {"queue send, answer half sent then stalled", true, 1, Loss::kHalf, 1, false, 1},
      {"queue send, no answer within the time-out", true, 0, Loss::kWithhold, -1, false, 1},
      {"store write, answer cut off once", false, 1, Loss::kDrop, 1, true, 2},
      {"store write, every answer cut off", false, 0, Loss::kDrop, -1, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server stands behind the proxy, so it records a request even when the client never gets
    // the answer.
    TestServer server;
    testsupport::AnswerLosingProxy proxy(server.Endpoint());
    Config config = TestConfig();
    // Long enough for any request to arrive; the withheld answer never does.
    config.http = NewHttpClient({.timeout = 3s});
    SQSClient sqs(config, proxy.Url());
    DynamoDBClient ddb(config, proxy.Url());
    auto call = [&] {
      return c.queue_send ? sqs.SendMessage(base::Background(), {{"QueueUrl", "q"}, {"MessageBody", "b"}})
                          : ddb.PutItem(base::Background(), SomeItem());
    };
    // These calls run before any loss is set up, so they are answered and leave an open connection
    // for the call under test.
    for (int i = 0; i < c.passed_first; ++i) ASSERT_TRUE(call().has_value());
    proxy.LoseAnswers(c.queue_send ? "SendMessage" : "PutItem", c.loss, 0, c.lost);
    auto result = call();
    // The server's records include the warm-up calls, which are taken off to leave the requests of
    // the lossy call.
    EXPECT_EQ(server.Requests().size() - static_cast<std::size_t>(c.passed_first), c.arrived);
    ASSERT_EQ(result.has_value(), c.ok) << (result ? "" : result.error().Text());
    if (c.ok) continue;
    EXPECT_TRUE(MaybeSent(result.error())) << result.error().Text();
    // Both kinds of call may have been carried out, but only the store write has earlier attempts.
    // For a queue send the unanswered request is the final failure itself, so there is no earlier
    // one to report.
    EXPECT_EQ(EarlierAttemptUnanswered(result.error()), !c.queue_send) << result.error().Text();
    EXPECT_EQ(AsServiceError(result.error()), nullptr);
  }
}

// Whether a failed call may have been carried out, as its callers read it:
// a 5xx answer counts as a lost answer (the service may answer so after
// applying the request); a refusal, or a call of which nothing left, does not.
TEST(JsonProtocol, MaybeSentTellsWhetherAFailedCallMayHaveBeenCarriedOut) {
  const std::string ccf = R"({"__type":"x#ConditionalCheckFailedException","message":"failed"})";
  const std::string boom = R"({"__type":"InternalServerError","message":"boom"})";
  const std::string throttled = R"({"__type":"x#ProvisionedThroughputExceededException","message":"slow"})";
  // What is arranged before the call, or, for the last value, right after its first answer.
  enum class Before { kNothing, kCancelled, kDeadlinePassed, kNoCredentials, kCancelAfterFirstAnswer };
  struct Case {
    const char* name;
    bool queue;  // SQS SendMessage (never resent) instead of a DynamoDB PutItem
    std::vector<Reply> replies;
    Before before;
    std::size_t requests;  // what reached the server
    bool maybe_sent;
    bool unanswered;  // EarlierAttemptUnanswered
    const char* code;  // the service's code of the final error, "" for none
  };
  // A 5xx followed by a refusal has the code of the refusal but still counts as maybe sent,
  // because the first attempt may have been applied and the condition may have failed for that
  // very reason. Throttling is a refusal, so three throttled attempts leave nothing in doubt. A
  // 5xx on a queue send is in doubt too, yet with one attempt there is no earlier one. A call
  // cancelled in the pause has no service code.
  const std::vector<Case> cases = {
      {"refused", false, {{400, ccf, {}}}, Before::kNothing, 1, false, false, "ConditionalCheckFailedException"},
      {"5xx on a queue send: not resent", true, {{500, boom, {}}}, Before::kNothing, 1, true, false,
       "InternalServerError"},
      {"5xx on every store attempt", false, {{500, boom, {}}}, Before::kNothing, 3, true, true,
       "InternalServerError"},
      {"5xx, then a refusal of the resend", false, {{500, boom, {}}, {400, ccf, {}}}, Before::kNothing, 2, true, true,
       "ConditionalCheckFailedException"},
      {"throttled on every attempt", false, {{400, throttled, {}}}, Before::kNothing, 3, false, false,
       "ProvisionedThroughputExceededException"},
      {"context cancelled before the first send", false, {}, Before::kCancelled, 0, false, false, ""},
      {"deadline passed before the first send", false, {}, Before::kDeadlinePassed, 0, false, false, ""},
      {"credentials not found", false, {}, Before::kNoCredentials, 0, false, false, ""},
      {"throttled, then cancelled in the pause", false, {{400, throttled, {}}}, Before::kCancelAfterFirstAnswer, 1,
       false, false, ""},
      {"5xx, then cancelled in the pause", false, {{500, boom, {}}}, Before::kCancelAfterFirstAnswer, 1, true, true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    server.Script(c.replies);
    Config config = TestConfig();
    auto [ctx, cancel] = base::WithCancel(base::Background());
    // A separate variable, so that the deadline row can put a derived context in its place.
    base::Context call_ctx = ctx;
    if (c.before == Before::kCancelled) cancel();
    if (c.before == Before::kDeadlinePassed) {
      // A time-out of one nanosecond has surely passed after the sleep, so the call starts with a
      // context that has already ended.
      call_ctx = base::WithTimeout(ctx, std::chrono::nanoseconds(1)).first;
      std::this_thread::sleep_for(1ms);
    }
    if (c.before == Before::kNoCredentials) {
      // The provider's own failure looks like a lost answer of its own service.
      config.credentials = std::make_shared<FuncCredentialsProvider>([](const base::Context&) {
        // The detail has the same type as that of a request whose connection broke. The call must
        // still be reported as not sent, since it failed before there was a request to send.
        auto detail = std::make_shared<TransportError>();
        detail->message = "connection reset";
        return base::Result<Credentials>(
            base::Fail(base::Error::WithDetail("https request failed: connection reset", detail)));
      });
    }
    if (c.before == Before::kCancelAfterFirstAnswer) {
      // Forwards to a real client and cancels the context once the answer is back. The attempt
      // itself is thus complete, and the cancel takes effect in the pause before the next one.
      struct CancelAfterAnswer final : HttpClient {
        std::shared_ptr<HttpClient> inner = NewHttpClient();
        base::CancelFunc cancel;
        base::Result<HttpResponse> Do(const base::Context& ctx, const HttpRequest& request) override {
          auto resp = inner->Do(ctx, request);
          cancel();
          return resp;
        }
      };
      auto http = std::make_shared<CancelAfterAnswer>();
      http->cancel = cancel;
      config.http = http;
      config.retry.base_delay = 10s;  // the pause is cut short by the cancel
      config.retry.max_delay = 10s;
    }
    SQSClient sqs(config, server.Endpoint());
    DynamoDBClient ddb(config, server.Endpoint());
    auto result = c.queue ? sqs.SendMessage(call_ctx, {{"QueueUrl", "q"}, {"MessageBody", "b"}})
                          : ddb.PutItem(call_ctx, SomeItem());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(server.Requests().size(), c.requests);
    EXPECT_EQ(MaybeSent(result.error()), c.maybe_sent) << result.error().Text();
    EXPECT_EQ(EarlierAttemptUnanswered(result.error()), c.unanswered) << result.error().Text();
    const ServiceError* service = AsServiceError(result.error());
    // A failure without a service error is compared as an empty code.
    EXPECT_EQ(service ? service->code : "", c.code) << result.error().Text();
  }

  // Nothing listens on the port: nothing was sent, whatever the retries.
  std::string endpoint;
  {
    TestServer closed;
    endpoint = closed.Endpoint();
  }
  DynamoDBClient ddb(TestConfig(), endpoint);
  auto refused = ddb.PutItem(base::Background(), SomeItem());
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(MaybeSent(refused.error())) << refused.error().Text();
}

// Ends a call while the server is holding its request, once by a cancel and once by a deadline,
// and expects the context's own error both times.
TEST(JsonProtocol, CancellationAndDeadlineAbortASlowCall) {
  struct Case {
    const char* name;
    bool cancel;  // else a deadline
  };
  for (const Case& c : std::vector<Case>{{"cancel", true}, {"deadline", false}}) {
    SCOPED_TRACE(c.name);
    TestServer server;
    // The server holds a request for up to 20 s, far longer than the 2 s deadline, so an answer
    // cannot end the call first.
    server.Hang();
    DynamoDBClient ddb(TestConfig(), server.Endpoint());
    base::Result<Json> result;
    if (c.cancel) {
      auto [ctx, cancel] = base::WithCancel(base::Background());
      // Waits until the server has recorded the request, so the cancel hits a call in progress and
      // not one yet to be sent. The thread is joined at the end of the block, after GetItem has
      // returned.
      std::jthread canceller([&server, cancel = cancel] {
        while (server.Requests().empty()) std::this_thread::sleep_for(1ms);
        cancel();
      });
      result = ddb.GetItem(ctx, SomeItem());
    } else {
      // Usually long enough for the request to reach the server; on a machine
      // too busy for that the deadline ends it before it is sent, which is
      // answered the same way.
      auto [ctx, cancel] = base::WithTimeout(base::Background(), 2s);
      result = ddb.GetItem(ctx, SomeItem());
      cancel();
    }
    ASSERT_FALSE(result.has_value());
    const base::Error& want = c.cancel ? base::ErrCanceled() : base::ErrDeadlineExceeded();
    EXPECT_TRUE(base::Is(result.error(), want)) << result.error().Text();
    // The text names no number of attempts, as the call ended because of its context and not
    // because the attempts ran out.
    EXPECT_EQ(result.error().Text(), "operation error DynamoDB: GetItem, " + want.Text());
    // An ended context is never retried.
    if (c.cancel) {
      EXPECT_EQ(server.Requests().size(), 1u);
    } else {
      EXPECT_LE(server.Requests().size(), 1u);
    }
  }

  // A context that has already ended sends nothing.
  TestServer server;
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  DynamoDBClient ddb(TestConfig(), server.Endpoint());
  auto result = ddb.PutItem(ctx, SomeItem());
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(base::Is(result.error(), base::ErrCanceled()));
  EXPECT_TRUE(server.Requests().empty());
}

// The credentials provider receives the context of the call, so one client can sign for different
// users.
TEST(JsonProtocol, CredentialsComeFromTheCallContext) {
  TestServer server;
  Config config = TestConfig();
  config.credentials = std::make_shared<FuncCredentialsProvider>(
      [](const base::Context& ctx) -> base::Result<Credentials> {
        std::string token = ctx.StringValue("token");
        if (token.empty()) return base::Fail("no signed-in user");
        // The key ID is built from the token: "abc" gives "AKID-abc". The authorization header
        // therefore shows which context the signature came from.
        return Credentials{.access_key_id = "AKID-" + token,
                           .secret_access_key = "s",
                           .session_token = "",
                           .expires = std::nullopt};
      });
  DynamoDBClient ddb(config, server.Endpoint());

  auto ok = ddb.GetItem(base::WithValue(base::Background(), "token", std::string("abc")), SomeItem());
  ASSERT_TRUE(ok.has_value()) << ok.error().Text();
  EXPECT_NE(server.Requests().back().headers.at("authorization").find("Credential=AKID-abc/"), std::string::npos);

  auto refused = ddb.GetItem(base::Background(), SomeItem());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Text(),
            "operation error DynamoDB: GetItem, failed to retrieve credentials: no signed-in user");
  // Still the one request from the successful call: without credentials nothing was sent.
  EXPECT_EQ(server.Requests().size(), 1u);

  // Without a provider a signed call fails before sending; an unsigned one needs none.
  config.credentials = nullptr;
  DynamoDBClient anonymous_ddb(config, server.Endpoint());
  EXPECT_FALSE(anonymous_ddb.GetItem(base::Background(), SomeItem()).has_value());
  CognitoIdentityClient identity(config, server.Endpoint());
  EXPECT_TRUE(identity.GetId(base::Background(), {{"IdentityPoolId", "p"}}).has_value());
  // One signed GetItem and one unsigned GetId. The call without a provider added no request.
  EXPECT_EQ(server.Requests().size(), 2u);
}

// A success status is not enough: a body that cannot be parsed makes the call fail, while an empty
// body is taken as an empty object.
TEST(JsonProtocol, AnswersThatAreNotJsonFail) {
  TestServer server;
  server.Script({{200, "not json", {}}});
  DynamoDBClient ddb(TestConfig(), server.Endpoint());
  auto result = ddb.GetItem(base::Background(), SomeItem());
  ASSERT_FALSE(result.has_value());
  // Only the start is compared, since the rest is the JSON parser's own wording.
  EXPECT_EQ(result.error().Text().rfind("operation error DynamoDB: GetItem, failed to decode the response body: ", 0),
            0u);

  server.Script({{200, "", {}}});
  auto empty = ddb.DeleteItem(base::Background(), SomeItem());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, Json::object());
}

// First shows that two calls in a row use one connection, then lets several threads share one
// client and checks that no answer goes to the wrong call.
TEST(JsonProtocol, ConnectionsAreReusedAndSharedSafely) {
  TestServer server;
  // Since each answer repeats its request, a caller that got another thread's answer would see a
  // different body.
  server.Echo();
  DynamoDBClient ddb(TestConfig(), server.Endpoint());
  ASSERT_TRUE(ddb.GetItem(base::Background(), SomeItem()).has_value());
  ASSERT_TRUE(ddb.GetItem(base::Background(), SomeItem()).has_value());
  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].remote_port, seen[1].remote_port);  // same connection

  // Atomic because all the threads add to it.
  constexpr int kThreads = 6, kCalls = 15;
  std::atomic<int> mismatches{0};
  {
    // The threads are joined when this vector goes out of scope, so the checks after the block see
    // the results of all calls.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kCalls; ++i) {
          // The pair of thread and call number makes every request unique.
          Json req = {{"thread", t}, {"call", i}};
          auto got = ddb.Query(base::Background(), req);
          // A failed call counts as a mismatch too; testing it first avoids reading a result that
          // is not there.
          if (!got || *got != req) ++mismatches;
        }
      });
    }
  }
  EXPECT_EQ(mismatches.load(), 0);
  // 2 + 6 * 15 = 92 requests: none was lost, and none was sent twice.
  EXPECT_EQ(server.Requests().size(), 2u + kThreads * kCalls);
}

TEST(JsonProtocol, AnAnswerAfterAnUnansweredSendSaysSo) {
  // The connection of one request is closed after the server read it. On a
  // fresh connection the call's own retry sends it again; on a reused one the
  // HTTP client does so by itself. Either way the final answer may be about
  // the first send's effect, and the error says so; a queue send is never
  // sent twice.
  const std::string ccf = R"({"__type":"x#ConditionalCheckFailedException","message":"failed"})";
  struct Case {
    const char* name;
    bool queue;     // an SQS SendMessage (sent at most once) instead of a DynamoDB PutItem
    bool reused;    // one answered call first, so the call goes on a reused connection
    std::set<int> drop;
    Reply reply;
    bool ok;
    bool unanswered;  // EarlierAttemptUnanswered of the failure
    int requests;     // what the server read, the first call's included
  };
  // The numbers in drop count the first call as well. For a reused connection that closes before a
  // refusal, request 1 opens the connection, request 2 is read and dropped, and request 3 is the
  // resend that gets the refusal, which makes 3. On a fresh connection request 1 is dropped and
  // request 2 refused, which makes 2. A queue send adds one request in either case.
  const std::vector<Case> cases = {
      {"refusal, nothing lost", false, true, {}, {400, ccf, {}}, false, false, 2},
      {"fresh connection closed, then a refusal", false, false, {1}, {400, ccf, {}}, false, true, 2},
      {"reused connection closed, then a refusal", false, true, {2}, {400, ccf, {}}, false, true, 3},
      {"reused connection closed, then a success", false, true, {2}, {200, "{}", {}}, true, false, 3},
      {"queue send on a fresh connection closed", true, false, {1}, {200, "{}", {}}, false, false, 1},
      {"queue send on a reused connection closed", true, true, {2}, {200, "{}", {}}, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DroppingServer server(c.drop, c.reply);
    DynamoDBClient ddb(TestConfig(), server.Endpoint());
    SQSClient sqs(TestConfig(), server.Endpoint());
    auto call = [&] {
      return c.queue ? sqs.SendMessage(base::Background(), {{"QueueUrl", "q"}, {"MessageBody", "b"}})
                     : ddb.PutItem(base::Background(), SomeItem());
    };
    // The result does not matter, and in the refusal rows this call is refused as well; it only
    // has to leave an open connection behind.
    if (c.reused) (void)call();
    auto result = call();
    EXPECT_EQ(result.has_value(), c.ok) << (result ? "" : result.error().Text());
    if (!result) {
      EXPECT_EQ(EarlierAttemptUnanswered(result.error()), c.unanswered) << result.error().Text();
      if (c.queue) {
        // The send itself went unanswered, so it may have arrived even though no earlier attempt
        // is reported.
        EXPECT_TRUE(MaybeSent(result.error())) << result.error().Text();
      } else {
        EXPECT_TRUE(IsErrorCode(result.error(), "ConditionalCheckFailedException"));
      }
    }
    // Counted at the server, so a resend made inside the HTTP client is included along with the
    // call's own retries.
    EXPECT_EQ(server.Requests(), c.requests);
  }
}

}  // namespace
}  // namespace tolvia::cloud
