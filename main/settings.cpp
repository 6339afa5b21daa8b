#include "main/settings.hpp"

#include <filesystem>
#include <system_error>

#include "internal/base/env.hpp"
#include "internal/domain/clock/clock.hpp"

namespace tolvia::main {

namespace fs = std::filesystem;

std::vector<std::string> DotEnvFiles(const std::string& source_dir, const std::string& executable_path,
                                     const std::string& working_dir) {
  std::vector<std::string> files;
  if (!source_dir.empty()) files.push_back((fs::path(source_dir) / ".env").string());
  if (!executable_path.empty()) files.push_back((fs::path(executable_path).parent_path() / ".env").string());
  if (!working_dir.empty()) files.push_back((fs::path(working_dir) / ".env").string());
  return files;
}

std::vector<std::string> ProcessDotEnvFiles() {
  std::error_code ec;
  std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec) exe.clear();
  std::string cwd = fs::current_path(ec).string();
  if (ec) cwd.clear();
#ifdef TOLVIA_ENTRY_SOURCE_DIR
  const std::string source_dir = TOLVIA_ENTRY_SOURCE_DIR;
#else
  const std::string source_dir;
#endif
  return DotEnvFiles(source_dir, exe, cwd);
}

void LoadDotEnvFiles(const std::vector<std::string>& files) {
  for (const auto& f : files) base::LoadDotEnv(f);
}

std::optional<base::Zone> ConfiguredZone(const std::string& setting) {
  const std::string name = setting.empty() ? std::string(domain::clock::kDefaultZoneName) : setting;
  if (auto zone = base::LoadZone(name)) return *zone;
  if (auto fallback = base::LoadZone(domain::clock::kDefaultZoneName)) return *fallback;
  return std::nullopt;
}

}  // namespace tolvia::main
