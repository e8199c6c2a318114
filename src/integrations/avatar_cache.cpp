#include "integrations/avatar_cache.h"

#include "common/known_folders.h"
#include "common/utf16.h"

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
  // The path is built from UTF-8; a name that is not valid UTF-8 names no file (the
  // Windows path conversion would throw on it).
  if (!common::utf8_to_utf16(name)) return std::nullopt;
  std::u8string file_name(name.begin(), name.end());
  file_name += u8".png";
  return *folder / std::filesystem::path(file_name);
}

}  // namespace integrations
