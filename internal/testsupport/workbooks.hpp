#pragma once
// Workbooks written by other programs, for tests: a script run with Debian's
// /usr/bin/python3 (which has python3-openpyxl) and LibreOffice's headless
// conversion. Both are installed by scripts/setup.

#include <string>
#include <vector>

namespace tolvia::testsupport {

// A fresh folder under the temporary folder, removed with everything in it
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a command through /bin/sh; answers its exit status and, in *output, what
// it printed (stdout and stderr).
int RunCommand(const std::string& command, std::string* output = nullptr);

// Runs `script` with /usr/bin/python3 and the arguments (each quoted); fails
// the current test with the script's output when it does not exit 0.
bool RunPython(const std::string& script, const std::string& args);

// Converts `input` with LibreOffice headless into `out_dir` (same base name,
// new extension `format`, e.g. "xlsx"), with a profile of its own so runs do
// not collide. Answers the converted file's path, or "" (with the test failed).
std::string ConvertWithLibreOffice(const std::string& input, const std::string& out_dir, const std::string& format);

// Converts every one of `inputs` in one LibreOffice run (a run costs seconds
// to start) into `out_dir`, which must not be the inputs' folder. Answers the
// converted paths in input order, or an empty list (with the test failed).
std::vector<std::string> ConvertAllWithLibreOffice(const std::vector<std::string>& inputs, const std::string& out_dir,
                                                   const std::string& format);

// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);

// Single-quoted for /bin/sh.
std::string ShellQuote(const std::string& s);

}  // namespace tolvia::testsupport
