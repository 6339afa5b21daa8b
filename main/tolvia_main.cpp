// tolvia: the desktop application. Logs to the state folder, loads the ".env" settings,
// opens the display, composes every part, opens the window and runs it until it is closed.

#include <cstdio>
#include <memory>

#include "internal/base/log.hpp"
#include "internal/base/log_file.hpp"
#include "internal/shell/assets.hpp"
#include "internal/shell/window.hpp"
#include "main/composition.hpp"
#include "main/settings.hpp"

int main() {
  using namespace tolvia;
  // 1. Logging: warnings and errors to the log file of the user's state folder.
  base::log::UseStateLogFile();
  // 2. Settings.
  main::LoadDotEnvFiles(main::ProcessDotEnvFiles());
  // Without a display there is no window to run: say so on the terminal, where the
  // person who started it looks, before anything is composed.
  if (auto display = shell::OpenDisplay(); !display) {
    base::log::Default()->Error("running the shell failed", {{"error", display.error()}});
    std::fputs(shell::NoDisplayAdvice().c_str(), stderr);
    return 1;
  }
  // 3. Composition.
  const main::Composition composition = main::NewApp();
  // 4.-5. Window.
  if (auto run = shell::RunWindow(main::WindowOptions(composition, shell::EmbeddedAssets())); !run) {
    base::log::Default()->Error("running the shell failed", {{"error", run.error()}});
    std::fprintf(stderr, "tolvia: %s\n", run.error().Text().c_str());
    return 1;
  }
  return 0;
}
