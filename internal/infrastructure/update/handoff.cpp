/*
 * Builds the scripts that let a program be replaced after it has ended, and starts the POSIX one
 * as a detached process. The two script functions only turn a process id and paths into text and
 * fail before producing any if a path cannot be quoted. PosixHandoff::Spawn takes the POSIX text,
 * stores it as an owner-only file in the temporary folder and runs it under /bin/sh through a
 * double fork. From then on the script and the program share nothing but the process id, which the
 * script polls until it is gone.
 */
#include "internal/infrastructure/update/handoff.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <fmt/format.h>

namespace tolvia::infrastructure::update {

namespace fs = std::filesystem;

namespace {

// The loop variable is unsigned so that UTF-8 bytes from 0x80 up pass; as signed chars they would
// be negative and count as below 0x20.
bool HasControl(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Inside double quotes cmd.exe still expands "%" and ends the quote at '"'.
base::Status CheckBatchPath(std::string_view what, const std::string& path) {
  // A line break is refused too, because it would end the command line in the middle of the path
  // and make the rest a new command.
  if (HasControl(path) || path.find_first_of("\"%") != std::string::npos) {
    return base::Fail(fmt::format("{} cannot be quoted safely for the watchdog script: {}", what, path));
  }
  return base::Ok();
}

// Single quotes carry everything in sh except the quote itself.
base::Result<std::string> ShQuote(std::string_view what, const std::string& path) {
  if (HasControl(path) || path.find('\'') != std::string::npos) {
    return base::Fail(fmt::format("{} cannot be quoted safely for the hand-off script: {}", what, path));
  }
  // The quotes are part of the result, so the shell template inserts it bare. CheckBatchPath only
  // checks, and the batch template supplies its own quotes.
  return "'" + path + "'";
}

std::string TempDir(const std::string& given) {
  if (!given.empty()) return given;
  std::error_code ec;
  auto dir = fs::temp_directory_path(ec);
  return ec ? std::string("/tmp") : dir.string();
}

class PosixHandoff final : public Handoff {
 public:
  explicit PosixHandoff(std::string temp_dir) : temp_dir_(std::move(temp_dir)) {}
  std::string Platform() const override { return "linux"; }

  base::Status Spawn(long pid, const std::string& program_path, const std::string& file_path) override {
    // The name is fixed, so a script left by an earlier run has to be removed before the exclusive
    // create below can succeed.
    const std::string script = (fs::path(TempDir(temp_dir_)) / "tolvia-handoff.sh").string();
    // The text is built before the disk is touched: a refused path returns here and leaves any
    // existing file alone.
    TOLVIA_TRY_ASSIGN(auto text, PosixHandoffScript(pid, program_path, file_path, script));
    std::error_code ec;
    fs::remove(script, ec);
    {
      // O_EXCL: never write through a link someone placed under our name.
      const int fd = ::open(script.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) return base::Fail(fmt::format("failed to write hand-off script: {}", std::strerror(errno)));
      const char* p = text.data();
      std::size_t left = text.size();
      // write may take fewer bytes than asked, so the pointer and the remainder advance by what
      // was accepted. An interrupted call is repeated.
      while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
          if (errno == EINTR) continue;
          // Kept before close and remove, which may change errno.
          const std::string why = std::strerror(errno);
          ::close(fd);
          fs::remove(script, ec);
          return base::Fail(fmt::format("failed to write hand-off script: {}", why));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
      }
      ::close(fd);
    }
    // Double fork: the script belongs to no one of ours and leaves no zombie.
    const pid_t child = ::fork();
    if (child < 0) {
      fs::remove(script, ec);
      return base::Fail(fmt::format("failed to start hand-off script: {}", std::strerror(errno)));
    }
    if (child == 0) {
      ::setsid();
      // The middle process has just become a session leader; the grandchild is not one, so it
      // cannot acquire a controlling terminal. The middle process exits at once, with 1 if this
      // fork failed.
      const pid_t grandchild = ::fork();
      if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::execl("/bin/sh", "sh", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Success here means the second fork worked. The exit code of the shell itself, 127 when it
    // cannot be executed, is not collected.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fs::remove(script, ec);
      return base::Fail("failed to start hand-off script: fork failed");
    }
    return base::Ok();
  }

 private:
  std::string temp_dir_;
};

}  // namespace

base::Result<std::string> WindowsWatchdogScript(long pid, const std::string& program_path,
                                                const std::string& installer_path) {
  if (program_path.empty()) return base::Fail("spawnWindowsWatchdog: execPath is empty");
  TOLVIA_TRY(CheckBatchPath("program path", program_path));
  std::string installer_block;
  if (!installer_path.empty()) {
    TOLVIA_TRY(CheckBatchPath("installer path", installer_path));
    // The block with %errorlevel% is parsed after the installer has run, so it shows the
    // installer's own code. The start line follows in either case.
    installer_block = fmt::format(
        "echo Running installer...\n"
        "\"{}\" /S\n"
        "if errorlevel 1 (\n"
        "    echo Installer failed with code %errorlevel% — launching app anyway...\n"
        ")\n",
        installer_path);
  }
  // The exit code tested is that of find: 0 while the id is still listed, which loops again. The
  // empty "" after start is the window title; without it the quoted program path would be taken as
  // the title.
  return fmt::format(
      "@echo off\n"
      ":loop\n"
      "timeout /t 2 /nobreak >nul\n"
      "tasklist /FI \"PID eq {0}\" 2>nul | find \"{0}\" >nul\n"
      "if not errorlevel 1 goto loop\n"
      "{1}start \"\" \"{2}\"\n"
      "\n"
      ":: Clean up this batch file (safe: cmd.exe already read it)\n"
      "del \"%~f0\" >nul 2>&1\n",
      pid, installer_block, program_path);
}

base::Result<std::string> PosixHandoffScript(long pid, const std::string& program_path,
                                             const std::string& new_program_path,
                                             const std::string& script_path) {
  if (program_path.empty()) return base::Fail("hand-off: program path is empty");
  TOLVIA_TRY_ASSIGN(auto prog, ShQuote("program path", program_path));
  TOLVIA_TRY_ASSIGN(auto self, ShQuote("script path", script_path));
  std::string install;
  if (!new_program_path.empty()) {
    TOLVIA_TRY_ASSIGN(auto file, ShQuote("downloaded file", new_program_path));
    // Staging next to the program keeps mv within one folder, so it is a rename; the temporary
    // folder may be on another file system. For /opt/app/tolvia this gives
    // /opt/app/.tolvia-update.tmp.
    const std::string staged = (fs::path(program_path).parent_path() / ".tolvia-update.tmp").string();
    TOLVIA_TRY_ASSIGN(auto tmp, ShQuote("staging path", staged));
    // The steps are chained with &&, so a failed copy or chmod never reaches mv and $prog stays as
    // it was.
    install = fmt::format(
        "new={0}\n"
        "tmp={1}\n"
        "if cp \"$new\" \"$tmp\" && chmod 755 \"$tmp\" && mv -f \"$tmp\" \"$prog\"; then\n"
        "  rm -f \"$new\"\n"
        "else\n"
        "  rm -f \"$tmp\"\n"
        "fi\n",
        file, tmp);
  }
  // kill -0 sends no signal and just tests that the process exists. The variables come before the
  // install block because it uses $prog, and the trailing & lets the shell go on to remove its own
  // file while the program runs.
  return fmt::format(
      "#!/bin/sh\n"
      "pid={0}\n"
      "prog={1}\n"
      "self={2}\n"
      "while kill -0 \"$pid\" 2>/dev/null; do sleep 1; done\n"
      "{3}"
      "\"$prog\" >/dev/null 2>&1 </dev/null &\n"
      "rm -f \"$self\"\n",
      pid, prog, self, install);
}

std::shared_ptr<Handoff> NewPosixHandoff(std::string temp_dir) {
  return std::make_shared<PosixHandoff>(std::move(temp_dir));
}

}  // namespace tolvia::infrastructure::update
