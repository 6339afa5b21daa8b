#pragma once
// The self-update: the manifest check, the download of the new program with its
// SHA-256 digest checked, and the hand-off to the platform's script.
//
// The manifest is read over HTTPS only; any failure of the check counts as "no
// update". A download is offered only with a digest to check it against.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/json.hpp"
#include "internal/base/log.hpp"
#include "internal/infrastructure/update/handoff.hpp"

namespace tolvia::infrastructure::update {

// The switch-off value of the manifest address.
inline constexpr const char* kDevSkip = "builtin://dev-skip";

struct UpdateResult {
  bool update_available = false;
  bool force_upgrade = false;
  std::string latest_version;
  std::string download_url;
  std::string sha256;
  // Set when an update exists but this platform has no download with a digest.
  std::string unavailable_reason;

  base::Json ToJson() const;
};

// Progress of a download: bytes so far and the declared length (-1 when none).
using ProgressFunc = std::function<void(std::int64_t downloaded, std::int64_t total)>;

struct UpdaterOptions {
  std::string manifest_url;                 // "" or kDevSkip: checks switched off
  std::string current_version;              // "" : the program's own version
  std::shared_ptr<Handoff> handoff;         // null: this build's platform hand-off
  std::string temp_dir;                     // "" : the system's temporary folder
  std::string program_path;                 // "" : the running executable
  long pid = 0;                             // 0  : our own process
  std::chrono::milliseconds check_timeout{5000};
  std::chrono::milliseconds download_timeout{600000};
  base::log::LoggerPtr logger;                   // null: the default logger
};

// The manifest address: the given one unchanged, else `setting` (the
// UPDATE_MANIFEST_URL value), else the built-in default; kDevSkip switches off.
std::string ResolveManifestURL(const std::string& given, const std::string& setting);

// The extension of the address's path (".exe" for /setup.exe?sig=1), or "".
std::string ExtensionOf(const std::string& url);

class Updater {
 public:
  explicit Updater(UpdaterOptions options);

  const std::string& ManifestURL() const { return opt_.manifest_url; }
  const std::string& Platform() const { return platform_; }

  // Never fails: the fallback result (no update, the program's own version) on
  // any failure.
  UpdateResult Check(const base::Context& ctx) const;
  // Compares a decoded manifest with the program's version.
  base::Result<UpdateResult> Compare(const base::Json& manifest) const;

  // Downloads `url` into a temporary file and checks its digest (required: an
  // empty digest is refused); answers the file's path.
  base::Result<std::string> DownloadUpdate(const base::Context& ctx, const std::string& url,
                                           const std::string& sha256, const ProgressFunc& progress) const;

  // Hands `file_path` (empty: restart only) to the platform's script.
  base::Status SpawnWatchdog(const std::string& file_path) const;

 private:
  UpdaterOptions opt_;
  std::string platform_;
};

}  // namespace tolvia::infrastructure::update
