// The import's dry run under hostile workbooks, through tolvia-serve: for each
// workbook of the hostile set (internal/application/payment/testdata/
// hostile_workbooks.py), the time until the dry run answers and the server's
// peak resident memory while it answers (goal: under 5 s and 256 MiB each).
//
//   build/<dir>/bench/hostile_import_bench <path to tolvia-serve>
//
// Needs the local services (TOLVIA_SERVICES_ENV, else the default
// services.env): an administrator of a fresh community is made with the
// sign-in tests' fixtures. Each workbook gets a server of its own, started and
// signed in afresh, so that one workbook's peak is not carried into the next:
// "base" is the resident set once signed in, "peak" the high-water mark while
// the dry run answers (reset before it, /proc/<pid>/clear_refs).

#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "internal/base/text.hpp"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What a command printed on stdout, and whether it exited 0.
bool Capture(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  return pclose(p) == 0;
}

std::size_t Append(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One bound call; the answer's body, or "" when the call failed.
std::string Call(const std::string& base, const std::string& token, const std::string& body) {
  CURL* curl = curl_easy_init();
  const std::string url = base + "/bridge/call", auth = "Authorization: Bearer " + token;
  curl_slist* headers = curl_slist_append(curl_slist_append(nullptr, auth.c_str()), "Content-Type: application/json");
  std::string answer;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 600L);
  const bool ok = curl_easy_perform(curl) == CURLE_OK;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return ok ? answer : "";
}

// The peak resident set of a process in KiB (VmHWM), or -1.
long PeakKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

void ResetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// Sets every KEY=VALUE line of the services' settings file in this process's environment.
bool LoadSettings(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::string t = tolvia::base::TrimSpace(line);
    std::size_t eq = t.find('=');
    if (t.empty() || t[0] == '#' || eq == std::string::npos) continue;
    setenv(tolvia::base::TrimSpace(t.substr(0, eq)).c_str(), tolvia::base::TrimSpace(t.substr(eq + 1)).c_str(), 1);
  }
  return true;
}

std::string Field(const std::string& json, const std::string& key) {
  std::smatch m;
  return std::regex_search(json, m, std::regex("\"" + key + "\"\\s*:\\s*\"([^\"]*)\"")) ? m[1].str() : "";
}

// One tolvia-serve process: its address and bridge token from its first line,
// stopped when it goes out of scope.
struct Server {
  pid_t pid = -1;
  int out = -1;
  std::string base, bridge;

  bool Start(const char* path) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(pipe_fds[1], STDOUT_FILENO);
      close(pipe_fds[0]);
      execl(path, path, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    out = pipe_fds[0];
    std::string first;
    for (char c; read(out, &c, 1) == 1 && c != '\n';) first += c;
    std::smatch m;
    if (!std::regex_match(first, m, std::regex(R"(^(http://127\.0\.0\.1:[0-9]+)/\?token=([0-9a-f]+)$)"))) {
      std::printf("hostile_import_bench: tolvia-serve's first line: %s\n", first.c_str());
      return false;
    }
    base = m[1];
    bridge = m[2];
    return true;
  }

  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hostile_import_bench <path to tolvia-serve>\n");
    return 2;
  }
  const char* env = std::getenv("TOLVIA_SERVICES_ENV");
  const std::string settings = env && *env ? env : TOLVIA_DEFAULT_SERVICES_ENV;
  if (!LoadSettings(settings)) {
    std::printf("hostile_import_bench: skipped: the local services are not running (%s)\n", settings.c_str());
    return 0;
  }
  setenv("TOLVIA_SERVICES_ENV", settings.c_str(), 1);
  unsetenv("TOLVIA_BRIDGE_TOKEN");

  char folder_template[] = "/tmp/tolvia-hostile-bench-XXXXXX";
  const std::string folder = mkdtemp(folder_template);
  std::string listing;
  if (!Capture("/usr/bin/python3 " TOLVIA_HOSTILE_WORKBOOK_SCRIPT " " + folder, &listing)) {
    std::printf("hostile_import_bench: cannot write the workbooks (/usr/bin/python3)\n");
    return 1;
  }

  // A community with its administrator.
  const std::string run = std::to_string(getpid());
  const std::string fixtures = "python3 " TOLVIA_SIGNIN_FIXTURES " ";
  const std::string email = "hostil.bench." + run + "@example.com", password = "Hostil" + run + "Aa1!";
  std::string made;
  if (!Capture(fixtures + "community 'Residencial Banco " + run + "'", &made)) return 1;
  const std::string tenant = Field(made, "tenantId");
  std::string ignored;
  if (tenant.empty() || !Capture(fixtures + "user " + email + " admin " + tenant + " '" + password + "' permanent",
                                 &ignored) ||
      !Capture(fixtures + "membership " + tenant + " " + email + " 'Admin Banco' admin", &ignored)) {
    std::printf("hostile_import_bench: cannot make the administrator\n");
    return 1;
  }

  curl_global_init(CURL_GLOBAL_DEFAULT);
  int status = 0;
  std::printf("hostile_import_bench: the dry run of each hostile workbook, each on a fresh tolvia-serve\n");
  std::printf("  %-22s %10s %9s %10s %10s  %s\n", "workbook", "bytes", "seconds", "base MiB", "peak MiB", "answer");
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find(' '));
    const std::string bytes = Slurp(folder + "/" + name + ".xlsx");
    Server server;
    if (!server.Start(argv[1])) {
      status = 1;
      break;
    }
    const std::string login = Call(server.base, server.bridge,
                                   R"({"object":"AuthController","method":"Login","args":[")" + email + R"(",")" +
                                       password + R"("]})");
    const std::string id_token = Field(login, "idToken");
    if (id_token.empty()) {
      std::printf("hostile_import_bench: sign-in failed: %s\n", login.substr(0, 300).c_str());
      status = 1;
      break;
    }
    const std::string body = R"({"object":"PaymentController","method":"ValidatePaymentsImport","args":[{"token":")" +
                             id_token + R"(","fileBase64":")" + tolvia::base::Base64Encode(bytes) +
                             R"(","defaultMonthlyFeeCents":12000,"splitStartMonth":1,"targetYear":0,"overwriteExisting":false}]})";
    // The high-water mark from here on is this workbook's alone: the server
    // has only started and signed in.
    ResetPeak(server.pid);
    const long before = PeakKiB(server.pid);
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = Call(server.base, server.bridge, body);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = PeakKiB(server.pid);
    std::string shown = answer.rfind("{\"error\"", 0) == 0 ? answer.substr(0, 90) : answer.empty() ? "(no answer)" : "answered";
    std::printf("  %-22s %10zu %9.3f %10.1f %10.1f  %s\n", name.c_str(), bytes.size(), seconds, before / 1024.0,
                peak / 1024.0, shown.c_str());
    std::fflush(stdout);
    if (answer.empty()) status = 1;
  }
  curl_global_cleanup();
  std::string removed;
  Capture("rm -rf '" + folder + "'", &removed);
  return status;
}
