/*
 * Finds the ".env" files, loads them into the process environment and picks the time zone. The
 * order DotEnvFiles gives is the precedence, since a variable once set is kept. Loading changes
 * the environment with setenv and unsetenv, so it belongs before other threads start.
 */
#include "main/settings.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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
  // The filesystem calls clear ec when they succeed, so each check concerns only the call just
  // before it.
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

std::string ExecutableDotEnvFile() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return "";
  return (exe.parent_path() / ".env").string();
}

void LoadDotEnvFiles(const std::vector<std::string>& files, const std::string& executable_dotenv) {
  // Must be asked before the loop: afterwards a value from a file looks the same as one from the
  // environment.
  const bool manifest_from_environment = base::LookupEnv(kUpdateManifestURLSetting).has_value();
  for (const auto& f : files) base::LoadDotEnv(f);
  if (manifest_from_environment) return;
  ::unsetenv(kUpdateManifestURLSetting);
  if (executable_dotenv.empty()) return;
  // Read a second time because the loop may have kept an earlier file's value, which has just been
  // removed.
  std::ifstream in(executable_dotenv, std::ios::binary);
  if (!in) return;
  std::stringstream content;
  content << in.rdbuf();
  auto pairs = base::ParseDotEnv(content.str());
  if (!pairs) return;
  for (const auto& [key, value] : *pairs) {
    if (key == kUpdateManifestURLSetting) ::setenv(key.c_str(), value.c_str(), 1);
  }
}

std::optional<base::Zone> ConfiguredZone(const std::string& setting) {
  const std::string name = setting.empty() ? std::string(domain::clock::kDefaultZoneName) : setting;
  // An unknown name is not an error; it leads to the default zone.
  if (auto zone = base::LoadZone(name)) return *zone;
  if (auto fallback = base::LoadZone(domain::clock::kDefaultZoneName)) return *fallback;
  return std::nullopt;
}

}  // namespace tolvia::main
