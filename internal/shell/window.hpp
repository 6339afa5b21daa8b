#pragma once
// The desktop window: GTK 3 + WebKitGTK hosting the embedded interface, served
// from memory on the custom scheme host tolvia://app/. Bound calls arrive
// through the web view's script message handler, run on worker threads, and
// answer through the handler's reply; events reach the page through script
// evaluation on the window's loop.

#include <string>

#include "internal/base/error.hpp"
#include "internal/shell/host.hpp"

namespace tolvia::shell {

// The page's address (the scheme and its one host).
inline constexpr const char* kWindowScheme = "tolvia";
inline constexpr const char* kWindowHost = "app";

// Opens the window, runs the start hook on a task of its own, serves calls until
// the window is closed (or the process gets SIGINT/SIGTERM, which closes it),
// then runs the stop hook and waits for running calls. Fails when no display can
// be opened.
base::Status RunWindow(const Options& options);

// Opens the toolkit's connection to the display (as RunWindow does first), so that
// the program can tell "no display" apart before it composes anything. Fails with
// "shell: cannot open the display" when there is none to open.
base::Status OpenDisplay();

// What to tell a person who started the window where no display can be opened:
// the cause (DISPLAY/WAYLAND_DISPLAY unset, or the one named refused) and the ways
// out (a virtual X server, or the loopback server and a browser). Several lines.
std::string NoDisplayAdvice();

}  // namespace tolvia::shell
