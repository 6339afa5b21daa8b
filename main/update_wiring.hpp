#pragma once
// The self-updater of this program, from its settings.

#include <memory>

#include "internal/infrastructure/update/updater.hpp"

namespace tolvia::main {

// The manifest address is UPDATE_MANIFEST_URL (already limited to the process
// environment and the ".env" beside the executable), else the built-in default;
// "builtin://dev-skip" switches update checks off.
std::shared_ptr<infrastructure::update::Updater> NewUpdater();

}  // namespace tolvia::main
