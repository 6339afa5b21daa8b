#pragma once
// Start-up settings: the ".env" files, in their order, and the configured zone.

#include <optional>
#include <string>
#include <vector>

#include "internal/base/time.hpp"

namespace tolvia::main {

// The ".env" files, in the order they are loaded: beside the entry point's source
// (as recorded when the program was built; skipped when empty), beside the
// executable (skipped when its path is unknown), in the working directory.
std::vector<std::string> DotEnvFiles(const std::string& source_dir, const std::string& executable_path,
                                     const std::string& working_dir);

// The three files of this process (build-time source folder, /proc/self/exe,
// the current directory).
std::vector<std::string> ProcessDotEnvFiles();

// The setting that names where updates come from. It is taken only from the
// process environment or the ".env" beside the executable: a ".env" in the folder
// the program was started from must not point updates at another server.
inline constexpr const char* kUpdateManifestURLSetting = "UPDATE_MANIFEST_URL";

// The ".env" beside the running executable, or "" when its path is unknown.
std::string ExecutableDotEnvFile();

// Loads each file in order; none overrides a variable that is already set, and a
// missing or malformed file is skipped without a message. UPDATE_MANIFEST_URL
// comes only from the environment or `executable_dotenv`.
void LoadDotEnvFiles(const std::vector<std::string>& files,
                     const std::string& executable_dotenv = ExecutableDotEnvFile());

// The zone of the "APP_TIMEZONE" setting: the zone it names, or America/Panama
// when it is empty or cannot be loaded; nullopt when America/Panama cannot be
// loaded either.
std::optional<base::Zone> ConfiguredZone(const std::string& setting);

}  // namespace tolvia::main
