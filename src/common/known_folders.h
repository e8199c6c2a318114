// The user's roaming application-data folder, which holds the configuration file and the
// avatar cache.
//
// On Windows it is the known folder FOLDERID_RoamingAppData; elsewhere the folder named by
// the APPDATA environment variable, so the same code runs (and tests set the folder) on any
// machine. Looked up anew on every call; thread-safe as far as reading the environment is.
#pragma once

#include <filesystem>
#include <optional>

namespace common {

// The roaming folder, or none when it cannot be determined (the lookup failed, or APPDATA
// is absent or empty).
std::optional<std::filesystem::path> roaming_app_data_dir();

}  // namespace common
