// The window with nothing of the interface in it, for bench/window_pss.sh: the
// same composition, bound objects, window and web engine settings as `tolvia`,
// but a page of a few lines that makes one bound call and draws nothing else.
// What `tolvia` uses beyond this window's memory is the interface's own.

#include "internal/base/log.hpp"
#include "internal/base/log_file.hpp"
#include "internal/shell/assets.hpp"
#include "internal/shell/window.hpp"
#include "main/composition.hpp"
#include "main/settings.hpp"

namespace {

// One cheap bound call (the program's version): the bench times the window up to
// its page's first call, as it does for the interface.
constexpr std::string_view kPage = R"HTML(<!doctype html>
<html lang="es"><head><meta charset="UTF-8"><title>Tolvia</title></head>
<body style="margin:0;background:#1b2636"><div id="root"></div>
<script>window.tolvia.call('App', 'GetVersion', []);</script></body></html>)HTML";

}  // namespace

int main() {
  using namespace tolvia;
  base::log::UseStateLogFile();
  main::LoadDotEnvFiles(main::ProcessDotEnvFiles());
  const main::Composition composition = main::NewApp();
  static const shell::Asset assets[] = {{"index.html", "text/html", kPage}};
  if (auto run = shell::RunWindow(main::WindowOptions(composition, shell::AssetTable(assets))); !run) {
    base::log::Default()->Error("running the shell failed", {{"error", run.error()}});
    return 1;
  }
  return 0;
}
