// Where the operator's machine keeps cached avatar pictures: one PNG per Discord user in
// "CORvane/avatars" under the roaming application-data folder. Only paths are computed:
// nothing is created, checked, downloaded or written. All functions keep no state and are
// safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace integrations {

// The avatar folder, or none when the roaming folder cannot be determined.
std::optional<std::filesystem::path> avatar_cache_dir();

// The avatar file "{name}.png" directly in the avatar folder, with `name` used as it comes
// (not trimmed, not case-folded). None when the folder cannot be determined, `name`
// holds "/", "\" or ":" (it would leave the folder), or `name` is not valid UTF-8.
std::optional<std::filesystem::path> avatar_cache_path(std::string_view name);

// The avatar file "{name}.png" directly in `folder`, a folder that `avatar_cache_dir` gave;
// none when `name` holds "/", "\" or ":". For callers that need the files of many names
// and look the folder up once.
std::optional<std::filesystem::path> avatar_file_in(const std::filesystem::path& folder,
                                                    std::string_view name);

}  // namespace integrations
