#pragma once
// The window's own settings, apart from what runs in it: shared by the window
// description of the composition and by the bare window of the memory bench.

#include "internal/shell/assets.hpp"
#include "internal/shell/host.hpp"

namespace tolvia::main {

// Title "Tolvia", 1024x768, at least 800x600, maximised, background 27/38/54/1,
// the given pages; no bound objects and no hooks.
inline shell::Options WindowSettings(shell::AssetTable assets) {
  shell::Options o;
  o.title = "Tolvia";
  o.width = 1024;
  o.height = 768;
  o.min_width = 800;
  o.min_height = 600;
  o.start_maximised = true;
  o.background = shell::Rgba{27, 38, 54, 1.0};
  o.assets = assets;
  return o;
}

}  // namespace tolvia::main
