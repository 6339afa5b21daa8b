// The bare window for bench/window_pss.sh: the shell's window with the program's
// window and web engine settings and nothing of the program in it (no settings
// read, no composition, no store or cloud clients), showing a page of a few lines
// that makes one bound call, to an object of its own, and draws nothing else.
// What `tolvia` uses beyond this window's memory is the program's own: its
// composition and its interface.

#include <nlohmann/json.hpp>

#include <memory>

#include "internal/base/log.hpp"
#include "internal/shell/assets.hpp"
#include "internal/shell/bindings.hpp"
#include "internal/shell/window.hpp"
#include "main/window_settings.hpp"

namespace {

// One bound call: the bench times the window up to its page's first call, as it
// does for the interface.
constexpr std::string_view kPage = R"HTML(<!doctype html>
<html lang="es"><head><meta charset="UTF-8"><title>Tolvia</title></head>
<body style="margin:0;background:#1b2636"><div id="root"></div>
<script>window.tolvia.call('App', 'GetVersion', []);</script></body></html>)HTML";

}  // namespace

int main() {
  using namespace tolvia;
  static const shell::Asset assets[] = {{"index.html", "text/html", kPage}};
  shell::Options options = main::WindowSettings(shell::AssetTable(assets));
  auto bindings = std::make_shared<shell::Bindings>();
  shell::BoundObject app("App");
  app.Add("GetVersion", [](const nlohmann::json&) -> base::Result<nlohmann::json> { return nlohmann::json(""); });
  if (auto registered = bindings->Register(std::move(app)); !registered) return 1;
  options.bindings = std::move(bindings);
  if (auto run = shell::RunWindow(options); !run) {
    base::log::Default()->Error("running the shell failed", {{"error", run.error()}});
    return 1;
  }
  return 0;
}
