/*
 * Attaches the shell's runtime to a context and lets code holding that context, or one derived
 * from it, reach the page, the browser and the file dialog. The free functions look the runtime up
 * on each call and forward to it only while the context is live. Without a runtime, events and
 * addresses are dropped silently, while the dialog returns an error.
 */
#include "internal/shell/runtime.hpp"

#include <nlohmann/json.hpp>

#include <utility>

#include "internal/base/text.hpp"

namespace tolvia::shell {

namespace {
constexpr const char* kRuntimeKey = "tolvia.shell.runtime";
}  // namespace

base::Context WithRuntime(const base::Context& parent, std::shared_ptr<Runtime> runtime) {
  return base::WithValue(parent, kRuntimeKey, std::move(runtime));
}

std::shared_ptr<Runtime> RuntimeFrom(const base::Context& ctx) {
  // The type asked for must match what WithRuntime stores, a shared_ptr<Runtime>; the copy
  // returned shares ownership with the context.
  const auto* rt = ctx.Value<std::shared_ptr<Runtime>>(kRuntimeKey);
  return rt ? *rt : nullptr;
}

void EmitEvent(const base::Context& ctx, const std::string& name, const nlohmann::json& payload) {
  if (ctx.Done()) return;
  if (auto rt = RuntimeFrom(ctx)) rt->Emit(name, payload);
}

void OpenURL(const base::Context& ctx, const std::string& url) {
  if (!IsBrowsableURL(url) || ctx.Done()) return;
  if (auto rt = RuntimeFrom(ctx)) rt->OpenURL(url);
}

base::Result<std::string> OpenFileDialog(const base::Context& ctx, const OpenFileDialogOptions& options) {
  auto rt = RuntimeFrom(ctx);
  if (!rt) return base::Fail("shell: no window to show the dialog in");
  if (ctx.Done()) return base::Fail("shell: the window is closing");
  return rt->OpenFileDialog(options);
}

bool IsBrowsableURL(const std::string& url) {
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
  // characters.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;  // no spaces or control characters
  }
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string scheme = base::ToLower(url.substr(0, colon));
  const std::string rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    // An absolute address with a host: "//" and at least one character.
    return rest.size() > 2 && rest.compare(0, 2, "//") == 0 && rest[2] != '/';
  }
  if (scheme == "mailto") return !rest.empty();
  return false;
}

}  // namespace tolvia::shell
