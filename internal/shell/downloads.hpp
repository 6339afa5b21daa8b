#pragma once
// Where the window saves what the page downloads: the user's download folder,
// under the name the page gave, never over an existing file ("name (1).ext",
// "name (2).ext", ...).

#include <string>
#include <string_view>

#include "internal/base/error.hpp"

namespace tolvia::shell {

// Events the window sends the page about a download.
inline constexpr std::string_view kDownloadSavedEvent = "download:saved";    // {"fileName", "path"}
inline constexpr std::string_view kDownloadFailedEvent = "download:failed";  // {"fileName", "error"}

// The page's suggested name made safe for one file in one folder: the last
// path part, without control characters, without leading dots or blanks;
// "descarga" when nothing is left.
std::string SafeDownloadName(std::string_view suggested);

// A path in `folder` for `name` that no file takes yet: the name itself, else
// "stem (1).ext", "stem (2).ext", ... The folder is created when missing.
base::Result<std::string> UniqueDownloadPath(const std::string& folder, std::string_view name);

}  // namespace tolvia::shell
