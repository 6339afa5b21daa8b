#include "internal/base/log.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "internal/base/time.hpp"

namespace tolvia::base::log {

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::kDebug: return "DEBUG";
    case Level::kInfo: return "INFO";
    case Level::kWarn: return "WARN";
    case Level::kError: return "ERROR";
  }
  return "INFO";
}

Field::Field(std::string_view k, double v) : key(k), value(fmt::format("{}", v)) {}

std::string Record::Get(std::string_view key) const {
  for (const auto& f : fields) {
    if (f.key == key) return f.value;
  }
  return {};
}

bool Record::Has(std::string_view key) const {
  for (const auto& f : fields) {
    if (f.key == key) return true;
  }
  return false;
}

namespace {
bool NeedsQuoting(std::string_view v) {
  if (v.empty()) return true;
  for (char c : v) {
    if (c == ' ' || c == '"' || c == '=' || static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}
}  // namespace

std::string QuoteValue(std::string_view v) {
  if (!NeedsQuoting(v)) return std::string(v);
  std::string out = "\"";
  for (char c : v) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

void StderrTextSink::Write(const Record& record) {
  std::string line = fmt::format("time={} level={} msg={}", FormatRFC3339(std::chrono::system_clock::now()),
                                 LevelName(record.level), QuoteValue(record.message));
  for (const auto& f : record.fields) line += fmt::format(" {}={}", f.key, QuoteValue(f.value));
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

void CaptureSink::Write(const Record& record) {
  std::lock_guard lock(mu_);
  records_.push_back(record);
}

std::vector<Record> CaptureSink::Records() const {
  std::lock_guard lock(mu_);
  return records_;
}

std::vector<Record> CaptureSink::Find(std::string_view message) const {
  std::lock_guard lock(mu_);
  std::vector<Record> out;
  for (const auto& r : records_) {
    if (r.message == message) out.push_back(r);
  }
  return out;
}

void CaptureSink::Clear() {
  std::lock_guard lock(mu_);
  records_.clear();
}

void Logger::Log(Level level, std::string_view message, std::vector<Field> fields) const {
  if (!Enabled(level) || !sink_) return;
  sink_->Write(Record{level, std::string(message), std::move(fields)});
}

namespace {
std::mutex g_default_mu;
LoggerPtr& DefaultSlot() {
  static LoggerPtr logger = std::make_shared<const Logger>(std::make_shared<DiscardSink>(), Level::kError);
  return logger;
}
}  // namespace

LoggerPtr Default() {
  std::lock_guard lock(g_default_mu);
  return DefaultSlot();
}

void SetDefault(LoggerPtr logger) {
  std::lock_guard lock(g_default_mu);
  DefaultSlot() = std::move(logger);
}

ScopedCapture::ScopedCapture(Level min_level)
    : sink_(std::make_shared<CaptureSink>()),
      logger_(std::make_shared<const Logger>(sink_, min_level)),
      previous_(Default()) {
  SetDefault(logger_);
}

ScopedCapture::~ScopedCapture() { SetDefault(previous_); }

}  // namespace tolvia::base::log
