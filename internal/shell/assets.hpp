#pragma once
// The interface files embedded in the executable, served from memory. The build
// generates the table (every file of the interface build with its type); the
// shell looks paths up with history routing: a path that names no file answers
// "index.html", so the page's own router sees every address.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tolvia::shell {

struct Asset {
  std::string_view path;  // relative to the build folder, '/'-separated: "assets/index-1a2b.js"
  std::string_view mime;  // "text/javascript"
  std::string_view bytes;
};

// The content type for a file name, by its extension ("application/octet-stream"
// when unknown). Used by the build's generator and by tests.
std::string_view MimeTypeFor(std::string_view path);

class AssetTable {
 public:
  explicit AssetTable(std::span<const Asset> assets) : assets_(assets) {}

  // The file with exactly this relative path, or nullptr.
  const Asset* Find(std::string_view path) const;

  // The file for a request path ("/", "/dashboard", "/assets/x.js?v=1"): query and
  // fragment dropped, leading '/' removed, "" meaning "index.html"; a path naming
  // no file answers "index.html" (nullptr only when that is missing too).
  const Asset* Resolve(std::string_view request_path) const;

  std::span<const Asset> All() const { return assets_; }

 private:
  std::span<const Asset> assets_;
};

// The interface embedded by the build (the real interface build, or a small
// built-in page while the interface has no build of its own). Defined in the
// generated source of the tolvia_shell_embedded library.
AssetTable EmbeddedAssets();

}  // namespace tolvia::shell
