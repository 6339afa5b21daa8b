#include "internal/base/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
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

// The shapes cut out of every text: JSON Web Tokens ("eyJ" and at least four
// base64url characters, a dot, at least four more, then optionally a dot and the
// signature), access key ids ("AKIA" or "ASIA" and 16 capitals or digits, as a
// whole word) and the long base64 runs of secret keys and session tokens (40 or
// more characters of the standard alphabet, with up to two "=" of padding).
//
// One forward scan: at each position the first shape that matches there is cut
// out whole (greedily) and the scan goes on after it. Outside text can be of any
// length, so the scan keeps no stack and reads each byte a bounded number of
// times: a shape that fails at a position fails at every later position of the
// same run of characters, so the end of that run is remembered and the shape is
// not tried again before it.
bool Alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool URLChar(unsigned char c) { return Alnum(c) || c == '_' || c == '-'; }
bool Base64Char(unsigned char c) { return Alnum(c) || c == '+' || c == '/'; }
bool WordChar(unsigned char c) { return Alnum(c) || c == '_'; }
bool KeyIdChar(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

template <typename Pred>
std::size_t RunEnd(std::string_view text, std::size_t pos, Pred in_run) {
  while (pos < text.size() && in_run(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

class SecretScanner {
 public:
  explicit SecretScanner(std::string_view text) : text_(text) {}

  // The length of the secret that starts at `pos`, 0 when none does.
  std::size_t MatchAt(std::size_t pos) {
    if (std::size_t n = TokenAt(pos)) return n;
    if (std::size_t n = KeyIdAt(pos)) return n;
    return Base64At(pos);
  }

 private:
  std::size_t TokenAt(std::size_t pos) {
    if (pos < token_dead_until_ || text_.substr(pos, 3) != "eyJ") return 0;
    const std::size_t dot = RunEnd(text_, pos + 3, URLChar);
    if (dot - (pos + 3) >= 4 && dot < text_.size() && text_[dot] == '.') {
      std::size_t end = RunEnd(text_, dot + 1, URLChar);
      if (end - (dot + 1) >= 4) {
        if (end < text_.size() && text_[end] == '.') end = RunEnd(text_, end + 1, URLChar);
        return end - pos;
      }
    }
    token_dead_until_ = dot;
    return 0;
  }

  std::size_t KeyIdAt(std::size_t pos) const {
    constexpr std::size_t kLength = 20;
    if (text_.size() - pos < kLength) return 0;
    const std::string_view prefix = text_.substr(pos, 4);
    if (prefix != "AKIA" && prefix != "ASIA") return 0;
    if (pos > 0 && WordChar(static_cast<unsigned char>(text_[pos - 1]))) return 0;
    for (std::size_t i = pos + 4; i < pos + kLength; ++i) {
      if (!KeyIdChar(static_cast<unsigned char>(text_[i]))) return 0;
    }
    if (pos + kLength < text_.size() && WordChar(static_cast<unsigned char>(text_[pos + kLength]))) return 0;
    return kLength;
  }

  std::size_t Base64At(std::size_t pos) {
    if (pos < base64_dead_until_) return 0;
    std::size_t end = RunEnd(text_, pos, Base64Char);
    if (end - pos < 40) {
      base64_dead_until_ = end;
      return 0;
    }
    for (int pad = 0; pad < 2 && end < text_.size() && text_[end] == '='; ++pad) ++end;
    return end - pos;
  }

  std::string_view text_;
  std::size_t token_dead_until_ = 0;
  std::size_t base64_dead_until_ = 0;
};

std::string Scrub(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  SecretScanner scanner(text);
  std::size_t copied = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t n = scanner.MatchAt(pos);
    if (n == 0) {
      ++pos;
      continue;
    }
    out.append(text.substr(copied, pos - copied));
    out += "[redacted]";
    pos += n;
    copied = pos;
  }
  out.append(text.substr(copied));
  return out;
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
