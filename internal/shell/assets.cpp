/*
 * Picks content types by extension and finds embedded files by request path. Resolve reduces the
 * request to a relative path, asks Find for an exact match and falls back to "index.html"; the
 * pointers returned lead into the table's own span and live as long as its storage.
 */
#include "internal/shell/assets.hpp"

#include <array>
#include <utility>

namespace tolvia::shell {

std::string_view MimeTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "dir.v2/file" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(path.substr(dot));
  // Lowers ASCII letters only, independent of the locale, so ".WOFF2" matches ".woff2".
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

const Asset* AssetTable::Find(std::string_view path) const {
  for (const auto& a : assets_) {
    if (a.path == path) return &a;
  }
  return nullptr;
}

const Asset* AssetTable::Resolve(std::string_view request_path) const {
  std::string_view p = request_path;
  // Cut before the slashes are stripped, so "/?v=1" becomes empty and answers the index.
  if (auto cut = p.find_first_of("?#"); cut != std::string_view::npos) p = p.substr(0, cut);
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  if (!p.empty()) {
    if (const Asset* a = Find(p)) return a;
  }
  return Find("index.html");
}

}  // namespace tolvia::shell
