/*
 * Turns the name a page suggests into a path in the download folder that nothing occupies yet.
 * UniqueDownloadPath cleans the name with SafeDownloadName before joining it to the folder, so
 * separators in it cannot lead elsewhere.
 */
#include "internal/shell/downloads.hpp"

#include <filesystem>
#include <system_error>

namespace tolvia::shell {

namespace fs = std::filesystem;

std::string SafeDownloadName(std::string_view suggested) {
  std::string_view s = suggested;
  // Both separators count on every platform: "C:\x\reporte.csv" becomes "reporte.csv".
  if (std::size_t slash = s.find_last_of("/\\"); slash != std::string_view::npos) s = s.substr(slash + 1);
  std::string out;
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
    out.push_back(c);
  }
  std::size_t start = out.find_first_not_of(". ");
  out = start == std::string::npos ? "" : out.substr(start);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  if (out.size() > 200) out.resize(200);
  return out.empty() ? "descarga" : out;
}

base::Result<std::string> UniqueDownloadPath(const std::string& folder, std::string_view name) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) return base::Fail("the download folder " + folder + " cannot be created");
  const std::string file = SafeDownloadName(name);
  fs::path first = fs::path(folder) / file;
  // symlink_status does not follow links, so a dangling link counts as taken.
  if (!fs::exists(fs::symlink_status(first))) return first.string();
  const fs::path as_path(file);
  // Only the last extension moves behind the number: "a.tar.gz" gives "a.tar (1).gz". A name
  // without one, such as "LEEME", equals its stem and gets the number at its end.
  const std::string ext = as_path.has_stem() && as_path.stem() != file ? as_path.extension().string() : "";
  const std::string stem = file.substr(0, file.size() - ext.size());
  for (int n = 1; n < 10000; ++n) {
    fs::path candidate = fs::path(folder) / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!fs::exists(fs::symlink_status(candidate))) return candidate.string();
  }
  return base::Fail("no free name for " + file + " in " + folder);
}

}  // namespace tolvia::shell
