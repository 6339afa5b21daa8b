#include "internal/base/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <system_error>

#include "internal/base/env.hpp"
#include "internal/base/text.hpp"
#include "internal/base/time.hpp"

namespace tolvia::base::log {

namespace {

bool SecretKey(std::string_view key) {
  const std::string lower = ToLower(key);
  for (std::string_view part : {"password", "token", "secret", "session", "credential", "authorization",
                                "accesskey", "apikey", "privatekey", "signature"}) {
    if (Contains(lower, part)) return true;
  }
  return lower == "key" || lower.ends_with("_key") || lower.ends_with("-key");
}

// JSON Web Tokens (header "eyJ…"), access key ids and the long base64 runs of
// secret keys and session tokens.
const std::regex& SecretShapes() {
  static const std::regex shapes(
      R"(eyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.?[A-Za-z0-9_-]*|\b(?:AKIA|ASIA)[A-Z0-9]{16}\b|[A-Za-z0-9+/]{40,}={0,2})");
  return shapes;
}

std::string Scrub(std::string_view text) {
  return std::regex_replace(std::string(text), SecretShapes(), "[redacted]");
}

}  // namespace

std::string SafeValue(std::string_view key, std::string_view value) {
  if (SecretKey(key)) return "[redacted]";
  return Scrub(value);
}

std::shared_ptr<FileSink> FileSink::Open(std::string path, std::size_t max_bytes) {
  if (path.empty()) return nullptr;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return nullptr;
    ::chmod(folder.c_str(), 0700);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "a");
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  struct stat st {};
  const std::size_t size = ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  return std::shared_ptr<FileSink>(new FileSink(std::move(path), max_bytes, file, size));
}

FileSink::FileSink(std::string path, std::size_t max_bytes, std::FILE* file, std::size_t size)
    : path_(std::move(path)), max_bytes_(max_bytes), file_(file), size_(size) {}

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

void FileSink::Rotate() {
  std::fclose(file_);
  file_ = nullptr;
  std::error_code ec;
  std::filesystem::rename(path_, path_ + ".1", ec);
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  file_ = ::fdopen(fd, "a");
  if (!file_) ::close(fd);
  size_ = 0;
}

void FileSink::Write(const Record& record) {
  std::string line = fmt::format("time={} level={} msg={}", FormatRFC3339(std::chrono::system_clock::now()),
                                 LevelName(record.level), QuoteValue(Scrub(record.message)));
  for (const auto& f : record.fields) line += fmt::format(" {}={}", f.key, QuoteValue(SafeValue(f.key, f.value)));
  line += '\n';
  std::lock_guard lock(mu_);
  if (file_ && size_ > 0 && size_ + line.size() > max_bytes_) Rotate();
  if (!file_) return;
  if (std::fwrite(line.data(), 1, line.size(), file_) == line.size()) size_ += line.size();
  std::fflush(file_);
}

std::string StateLogPath() {
  std::string state = Getenv("XDG_STATE_HOME");
  if (state.empty() || state.front() != '/') {
    const std::string home = Getenv("HOME");
    if (home.empty()) return "";
    state = home + "/.local/state";
  }
  return state + "/tolvia/tolvia.log";
}

void UseStateLogFile() {
  std::shared_ptr<Sink> sink = FileSink::Open(StateLogPath());
  if (!sink) sink = std::make_shared<DiscardSink>();
  SetDefault(std::make_shared<const Logger>(std::move(sink), Level::kWarn));
}

}  // namespace tolvia::base::log
