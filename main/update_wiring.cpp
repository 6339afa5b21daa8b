/*
 * Builds an updater from the manifest setting as it stands at the call, so settings must be loaded
 * before; other options keep their defaults.
 */
#include "main/update_wiring.hpp"

#include "internal/base/env.hpp"
#include "main/settings.hpp"

namespace tolvia::main {

std::shared_ptr<infrastructure::update::Updater> NewUpdater() {
  infrastructure::update::UpdaterOptions options;
  options.manifest_url = infrastructure::update::ResolveManifestURL("", base::Getenv(kUpdateManifestURLSetting));
  return std::make_shared<infrastructure::update::Updater>(std::move(options));
}

}  // namespace tolvia::main
