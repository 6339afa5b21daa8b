#pragma once
// What the running shell offers to the code behind the bound objects: named
// events to the page, opening an address in the default browser and the
// open-file dialog. The shell puts its runtime into the shell context that the
// start hook receives; code that holds that context reaches the shell through
// the free functions below, and code that holds no shell context (a call before
// the start hook, a test) finds no runtime: events are then dropped, and the
// dialog fails.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::shell {

struct FileFilter {
  std::string display_name;  // "Archivos de Excel (*.xlsx)"
  std::string pattern;       // "*.xlsx"
};

struct OpenFileDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::string default_directory;  // empty: the dialog's own choice
  std::string default_filename;   // empty: none
};

class Runtime {
 public:
  virtual ~Runtime() = default;
  // Delivers a named event with one payload to the page; may be called from any
  // thread. Events are dropped until the start hook has run.
  virtual void Emit(const std::string& name, const nlohmann::json& payload) = 0;
  // Opens a web address (http, https or mailto) in the default browser.
  virtual void OpenURL(const std::string& url) = 0;
  // Shows the open-file dialog and waits for it: the chosen path, or "" when the
  // user cancels. Called from a worker thread, never from the window's loop.
  virtual base::Result<std::string> OpenFileDialog(const OpenFileDialogOptions& options) = 0;
};

// The context with `runtime` attached (the shell builds its shell context so).
base::Context WithRuntime(const base::Context& parent, std::shared_ptr<Runtime> runtime);
// The runtime attached to `ctx`, or nullptr.
std::shared_ptr<Runtime> RuntimeFrom(const base::Context& ctx);

// Emits on the shell reached through `ctx`; dropped when `ctx` carries no
// runtime or has ended.
void EmitEvent(const base::Context& ctx, const std::string& name, const nlohmann::json& payload);
// Opens `url` through the shell reached through `ctx`; nothing without one, and
// nothing for an address that is not http, https or mailto.
void OpenURL(const base::Context& ctx, const std::string& url);
// The dialog of the shell reached through `ctx`; an error without one.
base::Result<std::string> OpenFileDialog(const base::Context& ctx, const OpenFileDialogOptions& options);

// True for the addresses the shell hands to the default browser: absolute
// http, https and mailto addresses (scheme compared without regard to case).
bool IsBrowsableURL(const std::string& url);

}  // namespace tolvia::shell
