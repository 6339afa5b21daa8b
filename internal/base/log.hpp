#pragma once
// Structured logging: a message with key/value pairs at a level. The process
// default writes text to a discarding sink at level error (so nothing shows);
// tests install a CaptureSink to read what was logged.
//
// Thread safety: a Logger is immutable once built and may be used from any
// number of threads at once; Default and SetDefault may be called from any
// thread. Sinks receive concurrent Write calls: the sinks here cope (CaptureSink
// under its lock, StderrTextSink with one whole line per write, which stdio's
// own lock keeps whole), and a sink of one's own must too.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.hpp"

namespace tolvia::base::log {

enum class Level { kDebug = -4, kInfo = 0, kWarn = 4, kError = 8 };
std::string_view LevelName(Level level);  // "DEBUG", "INFO", "WARN", "ERROR"

// One key/value pair; values are kept as their text.
struct Field {
  Field(std::string_view k, std::string_view v) : key(k), value(v) {}
  Field(std::string_view k, const char* v) : key(k), value(v ? v : "") {}
  Field(std::string_view k, const std::string& v) : key(k), value(v) {}
  Field(std::string_view k, const Error& e) : key(k), value(e.Text()) {}
  Field(std::string_view k, bool v) : key(k), value(v ? "true" : "false") {}
  Field(std::string_view k, int v) : key(k), value(std::to_string(v)) {}
  Field(std::string_view k, long v) : key(k), value(std::to_string(v)) {}
  Field(std::string_view k, long long v) : key(k), value(std::to_string(v)) {}
  Field(std::string_view k, unsigned v) : key(k), value(std::to_string(v)) {}
  Field(std::string_view k, unsigned long v) : key(k), value(std::to_string(v)) {}
  Field(std::string_view k, unsigned long long v) : key(k), value(std::to_string(v)) {}
  Field(std::string_view k, double v);
  std::string key;
  std::string value;
};

struct Record {
  Level level;
  std::string message;
  std::vector<Field> fields;
  // The value of the first field with this key, or "" when absent.
  std::string Get(std::string_view key) const;
  bool Has(std::string_view key) const;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Write(const Record& record) = 0;
};

// A value as written in a text line: unchanged when it is a plain word, else in
// double quotes with quotes, backslashes and line breaks escaped (one record
// always stays one line).
std::string QuoteValue(std::string_view value);

// Discards everything.
class DiscardSink : public Sink {
 public:
  void Write(const Record&) override {}
};

// Formats records as text lines (time level msg key=value ...) to stderr.
class StderrTextSink : public Sink {
 public:
  void Write(const Record& record) override;
};

// Keeps every record, for tests.
class CaptureSink : public Sink {
 public:
  void Write(const Record& record) override;
  std::vector<Record> Records() const;
  // Records whose message equals `message`.
  std::vector<Record> Find(std::string_view message) const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<Record> records_;
};

class Logger {
 public:
  Logger(std::shared_ptr<Sink> sink, Level min_level) : sink_(std::move(sink)), min_level_(min_level) {}

  void Log(Level level, std::string_view message, std::vector<Field> fields = {}) const;
  void Debug(std::string_view message, std::vector<Field> fields = {}) const { Log(Level::kDebug, message, std::move(fields)); }
  void Info(std::string_view message, std::vector<Field> fields = {}) const { Log(Level::kInfo, message, std::move(fields)); }
  void Warn(std::string_view message, std::vector<Field> fields = {}) const { Log(Level::kWarn, message, std::move(fields)); }
  void Error(std::string_view message, std::vector<Field> fields = {}) const { Log(Level::kError, message, std::move(fields)); }
  bool Enabled(Level level) const { return level >= min_level_; }
  const std::shared_ptr<Sink>& sink() const { return sink_; }

 private:
  std::shared_ptr<Sink> sink_;
  Level min_level_;
};

using LoggerPtr = std::shared_ptr<const Logger>;

// The process-wide logger (initially: discarding sink at level error).
LoggerPtr Default();
void SetDefault(LoggerPtr logger);

// Installs a capturing default logger for the lifetime of the object (tests).
class ScopedCapture {
 public:
  explicit ScopedCapture(Level min_level = Level::kDebug);
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;
  CaptureSink& sink() { return *sink_; }
  LoggerPtr logger() const { return logger_; }

 private:
  std::shared_ptr<CaptureSink> sink_;
  LoggerPtr logger_;
  LoggerPtr previous_;
};

}  // namespace tolvia::base::log
