// Latency of one bound call through tolvia-serve: App.GetVersion over one
// kept-alive connection, and over a new connection each time, p50 and p99;
// then the same over a new connection each time while 40 other clients hold
// connections on which they sent part of a request header and went silent
// (more than the server's 32 workers).
//
//   build/<dir>/bench/bridge_latency <path to tolvia-serve> [calls, default 500]
//
// Starts tolvia-serve itself (it prints its address and token first) and stops
// it with SIGTERM at the end.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

struct Figures {
  double p50 = 0, p99 = 0, max = 0;
  int failures = 0;
};

// `calls` POSTs of App.GetVersion; a fresh connection each when `reuse` is false.
Figures Measure(const std::string& base, const std::string& token, int calls, bool reuse) {
  CURL* curl = curl_easy_init();
  std::string auth = "Authorization: Bearer " + token;
  curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
  headers = curl_slist_append(headers, "Content-Type: application/json");
  const std::string url = base + "/bridge/call";
  const std::string body = R"({"object":"App","method":"GetVersion","args":[]})";
  std::string answer;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, reuse ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);

  std::vector<double> ms;
  Figures f;
  for (int i = 0; i < calls; ++i) {
    answer.clear();
    auto start = std::chrono::steady_clock::now();
    CURLcode rc = curl_easy_perform(curl);
    double took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK || status != 200 || answer.find("\"result\"") == std::string::npos) {
      ++f.failures;
      continue;
    }
    if (i > 0 || !reuse) ms.push_back(took);  // the first kept-alive call also connects
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
  f.p50 = at(0.50);
  f.p99 = at(0.99);
  f.max = ms.back();
  return f;
}

// Connections that send the start of a request header to `port` and then
// nothing; closed when this goes.
class StalledClients {
 public:
  StalledClients(int port, int count) {
    const std::string start = "POST /bridge/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<uint16_t>(port));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
          ::send(fd, start.data(), start.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(start.size())) {
        if (fd >= 0) ::close(fd);
        continue;
      }
      fds_.push_back(fd);
    }
  }
  ~StalledClients() {
    for (int fd : fds_) ::close(fd);
  }
  int Open() const { return static_cast<int>(fds_.size()); }

 private:
  std::vector<int> fds_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bridge_latency <path to tolvia-serve> [calls]\n");
    return 2;
  }
  int calls = argc > 2 ? std::atoi(argv[2]) : 500;
  if (calls <= 0) calls = 500;

  int out[2];
  if (pipe(out) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  char* child_argv[] = {argv[1], nullptr};
  if (posix_spawn(&pid, argv[1], &actions, nullptr, child_argv, environ) != 0) {
    std::fprintf(stderr, "bridge_latency: cannot start %s\n", argv[1]);
    return 1;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  std::smatch m;
  static const std::regex kFirstLine(R"(^(http://127\.0\.0\.1:[0-9]+)/\?token=([0-9a-f]+)$)");
  if (!std::regex_match(line, m, kFirstLine)) {
    std::fprintf(stderr, "bridge_latency: unexpected first line: %s\n", line.c_str());
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 1;
  }
  const std::string base = m[1], token = m[2];

  curl_global_init(CURL_GLOBAL_DEFAULT);
  Figures kept = Measure(base, token, calls, /*reuse=*/true);
  Figures fresh = Measure(base, token, calls, /*reuse=*/false);
  constexpr int kStalled = 40;
  int stalled_open = 0;
  Figures stalled;
  {
    StalledClients clients(std::atoi(base.substr(base.rfind(':') + 1).c_str()), kStalled);
    stalled_open = clients.Open();
    // Fewer calls: the stalled clients are let go after the header budget.
    stalled = Measure(base, token, std::min(calls, 200), /*reuse=*/false);
  }
  curl_global_cleanup();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(out[0]);

  std::printf("bridge_latency: App.GetVersion through tolvia-serve, %d calls each\n", calls);
  std::printf("  kept-alive connection:    p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  failures %d\n",
              kept.p50, kept.p99, kept.max, kept.failures);
  std::printf("  new connection per call:  p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  failures %d\n",
              fresh.p50, fresh.p99, fresh.max, fresh.failures);
  std::printf("  with %d stalled clients:  p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  failures %d"
              " (new connection per call)\n",
              stalled_open, stalled.p50, stalled.p99, stalled.max, stalled.failures);
  if (fresh.p50 > 0) std::printf("  ratio stalled/plain p50  %7.2fx\n", stalled.p50 / fresh.p50);
  return kept.failures + fresh.failures + stalled.failures == 0 && stalled_open == kStalled ? 0 : 1;
}
