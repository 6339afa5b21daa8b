#pragma once
// The installer hand-off: a program cannot replace itself while it runs, so it
// writes a small script, starts it detached and ends. The script waits until our
// process is gone, installs the downloaded file, starts the program again and
// deletes itself.
//
// Every path written into a script is quoted for that script's language; a path
// holding characters the quoting cannot carry is refused before anything is
// written.

#include <memory>
#include <string>
#include <sys/types.h>

#include "internal/base/error.hpp"

namespace tolvia::infrastructure::update {

// The Windows command-interpreter watchdog: waits in steps of 2 seconds while
// `pid` is listed, runs the installer silently (when given), starts the program.
base::Result<std::string> WindowsWatchdogScript(long pid, const std::string& program_path,
                                                const std::string& installer_path);

// The POSIX shell hand-off: waits while `pid` lives, copies the new program
// beside the old one, sets its executable bit and renames it over the program
// (one atomic step); starts the program (the new one, or the old one when
// installing failed); deletes the downloaded file and itself. An empty
// `new_program_path` only restarts the program.
base::Result<std::string> PosixHandoffScript(long pid, const std::string& program_path,
                                             const std::string& new_program_path,
                                             const std::string& script_path);

// One platform's way of handing the downloaded file to a script.
class Handoff {
 public:
  virtual ~Handoff() = default;
  // The platform key of the manifest's "downloadLinks": "linux", "windows".
  virtual std::string Platform() const = 0;
  // Writes the script into `temp_dir` and starts it detached.
  virtual base::Status Spawn(long pid, const std::string& program_path, const std::string& file_path) = 0;
};

// The hand-off of this build (Linux: the POSIX shell script run by /bin/sh).
// `temp_dir` empty: the system's temporary folder.
std::shared_ptr<Handoff> NewPosixHandoff(std::string temp_dir = "");

}  // namespace tolvia::infrastructure::update
