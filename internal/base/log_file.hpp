#pragma once
// The program's record of what went wrong: warnings and errors as text lines in
// a file of the user's state folder ($XDG_STATE_HOME/tolvia/tolvia.log, else
// ~/.local/state/tolvia/tolvia.log), kept small by rotation (the full file
// becomes tolvia.log.1, the one before that is dropped). Nothing secret is
// written: the value of any field named like a password, token, key, secret,
// session or credential is replaced by "[redacted]", and anything shaped like a
// token or an access key id is cut out of every text.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "internal/base/log.hpp"

namespace tolvia::base::log {

inline constexpr std::size_t kLogFileMaxBytes = 1u << 20;  // 1 MiB, then rotate

class FileSink final : public Sink {
 public:
  // Opens (creating the folder, 0700, and the file, 0600) for appending; null
  // when that is not possible, so the caller can fall back to discarding.
  static std::shared_ptr<FileSink> Open(std::string path, std::size_t max_bytes = kLogFileMaxBytes);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void Write(const Record& record) override;
  const std::string& path() const { return path_; }

 private:
  FileSink(std::string path, std::size_t max_bytes, std::FILE* file, std::size_t size);
  void Rotate();

  std::mutex mu_;
  std::string path_;
  std::size_t max_bytes_;
  std::FILE* file_;
  std::size_t size_;
};

// "$XDG_STATE_HOME/tolvia/tolvia.log" (an absolute XDG_STATE_HOME only), else
// "$HOME/.local/state/tolvia/tolvia.log"; "" without either.
std::string StateLogPath();

// The text of one field value as it may be written down: "[redacted]" for a
// secret key, otherwise the value with token- and key-shaped parts cut out.
std::string SafeValue(std::string_view key, std::string_view value);

// The process default for the program's entry points: warnings and errors to
// the state folder's log file, or discarded when it cannot be opened.
void UseStateLogFile();

}  // namespace tolvia::base::log
