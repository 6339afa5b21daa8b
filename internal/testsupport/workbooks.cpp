/*
 * Gives tests temporary folders, shell commands and whole-file access, and builds on them to run
 * Python scripts and LibreOffice conversions. RunCommand is the common path: the callers above it
 * put together a quoted command line, read its exit status and fail the current test with the
 * captured output.
 */
#include "internal/testsupport/workbooks.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tolvia::testsupport {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvia-test-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place. On failure path_ stays empty and the
  // destructor removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

int RunCommand(const std::string& command, std::string* output) {
  // The redirection binds to the last command only, so in "a; b" the stderr of a is not captured.
  std::string full = command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buf;
  std::string text;
  while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) text.append(buf.data(), n);
  int status = pclose(pipe);
  if (output) *output = std::move(text);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool RunPython(const std::string& script, const std::string& args) {
  std::string out;
  // `args` goes in as it stands, so callers quote each argument with ShellQuote.
  int rc = RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + args, &out);
  if (rc != 0) {
    ADD_FAILURE() << "/usr/bin/python3 " << script << " failed (" << rc << "): " << out;
    return false;
  }
  return true;
}

std::vector<std::string> ConvertAllWithLibreOffice(const std::vector<std::string>& inputs, const std::string& out_dir,
                                                   const std::string& format) {
  std::vector<std::filesystem::path> paths;
  for (const auto& input : inputs) {
    // Predicts the name LibreOffice will write: in/a.ods with format "xlsx" becomes a.xlsx in
    // out_dir. Inputs therefore need different base names.
    std::filesystem::path path = std::filesystem::path(out_dir) / std::filesystem::path(input).filename();
    path.replace_extension(format);
    paths.push_back(std::move(path));
  }
  // A file left in out_dir by an earlier run counts as written and so prevents a retry.
  auto none_written = [&] {
    return std::none_of(paths.begin(), paths.end(), [](const auto& p) { return std::filesystem::exists(p); });
  };
  std::string out;
  int rc = -1;
  // On a loaded machine soffice now and then aborts while it builds a fresh profile, before it
  // has read the input (exit 134, nothing written). That start-up fault is LibreOffice's, not the
  // files', so a few fresh starts are tried; a conversion that runs and fails is reported at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    TempDir profile;
    std::string cmd = "HOME=" + ShellQuote(profile.path()) + " soffice --headless --norestore --nolockcheck " +
                      "-env:UserInstallation=file://" + profile.path() + " --convert-to " + format + " --outdir " +
                      ShellQuote(out_dir);
    for (const auto& input : inputs) cmd += " " + ShellQuote(input);
    rc = RunCommand(cmd, &out);
    // The shell reports a command killed by a signal as 128 plus its number, so an abort, signal
    // 6, gives 134; -1 comes from RunCommand itself.
    const bool aborted_at_start = (rc < 0 || rc > 128) && none_written();
    if (!aborted_at_start) break;
  }
  std::vector<std::string> converted;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    // One missing file empties the whole answer, even if the other inputs were converted.
    if (rc != 0 || !std::filesystem::exists(paths[k])) {
      ADD_FAILURE() << "LibreOffice conversion of " << inputs[k] << " failed (" << rc << "): " << out;
      return {};
    }
    converted.push_back(paths[k].string());
  }
  return converted;
}

std::string ConvertWithLibreOffice(const std::string& input, const std::string& out_dir, const std::string& format) {
  auto converted = ConvertAllWithLibreOffice({input}, out_dir, format);
  return converted.empty() ? "" : converted.front();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An empty file gives the same answer as an unreadable one.
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  // Replaces an existing file; a missing folder is not created, and the answer is then false.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace tolvia::testsupport
