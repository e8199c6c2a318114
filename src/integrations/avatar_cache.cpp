#include "integrations/avatar_cache.h"

#include "common/known_folders.h"

namespace integrations {

std::optional<std::filesystem::path> avatar_cache_dir() {
  auto folder = common::roaming_app_data_dir();
  if (!folder) return std::nullopt;
  return *folder / "CORvane" / "avatars";
}

std::optional<std::filesystem::path> avatar_cache_path(std::string_view name) {
  auto folder = avatar_cache_dir();
  if (!folder) return std::nullopt;
  if (name.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
  std::u8string file_name(name.begin(), name.end());
  file_name += u8".png";
  return *folder / std::filesystem::path(file_name);
}

}  // namespace integrations
