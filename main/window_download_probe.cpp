// A small window for the download smoke test: its page makes a file and
// downloads it the way the interface does (a blob link with a file name),
// then reports the window's download notice through the bound object
// "Probe", which prints it and closes the window.

#include <csignal>
#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/shell/bindings.hpp"
#include "internal/shell/window.hpp"

namespace {

constexpr std::string_view kPage = R"HTML(<!doctype html>
<html><body><p>download probe</p>
<script>
  function report(kind, payload) { window.tolvia.call('Probe', 'Notice', [kind, JSON.stringify(payload)]); }
  window.tolvia.on('download:saved', function (p) { report('saved', p); });
  window.tolvia.on('download:failed', function (p) { report('failed', p); });
  var link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob(['"Fila","Casa"\r\n"4","A1"'], { type: 'text/csv;charset=utf-8;' }));
  link.download = 'reporte_importacion.csv';
  document.body.appendChild(link);
  link.click();
</script></body></html>)HTML";

}  // namespace

int main() {
  using namespace tolvia;
  static const shell::Asset assets[] = {{"index.html", "text/html", kPage}};
  auto bindings = std::make_shared<shell::Bindings>();
  shell::BoundObject probe("Probe");
  probe.Add("Notice", [](const nlohmann::json& args) -> base::Result<nlohmann::json> {
    std::printf("%s %s\n", args.at(0).get<std::string>().c_str(), args.at(1).get<std::string>().c_str());
    std::fflush(stdout);
    std::raise(SIGTERM);  // closes the window the way its close button does
    return nlohmann::json(nullptr);
  });
  (void)bindings->Register(std::move(probe));
  shell::Options options;
  options.title = "Tolvia download probe";
  options.assets = shell::AssetTable(assets);
  options.bindings = bindings;
  auto run = shell::RunWindow(options);
  if (!run) {
    std::fprintf(stderr, "%s\n", run.error().Text().c_str());
    return 1;
  }
  return 0;
}
