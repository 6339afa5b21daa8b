#pragma once
// The desktop window: GTK 3 + WebKitGTK hosting the embedded interface, served
// from memory on the custom scheme host tolvia://app/. Bound calls arrive
// through the web view's script message handler, run on worker threads, and
// answer through the handler's reply; events reach the page through script
// evaluation on the window's loop.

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

}  // namespace tolvia::shell
