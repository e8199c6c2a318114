#include "integrations/avatar_cache.h"

#include "common/known_folders.h"
#include "common/utf16.h"

namespace integrations {

std::optional<std::filesystem::path> avatar_cache_dir() {
  auto folder = common::roaming_app_data_dir();
  if (folder) {
    *folder /= "CORvane";
    *folder /= "avatars";
  }
  return folder;
}

std::optional<std::filesystem::path> avatar_cache_path(std::string_view name) {
  const auto folder = avatar_cache_dir();
  if (!folder) return std::nullopt;
  return avatar_file_in(*folder, name);
}

std::optional<std::filesystem::path> avatar_file_in(const std::filesystem::path& folder,
                                                    std::string_view name) {
  if (name.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
  // The path is built from UTF-8; a name that is not valid UTF-8 names no file (the
  // Windows path conversion would throw on it).
  if (!common::utf8_to_utf16(name)) return std::nullopt;
  std::u8string file_name(name.begin(), name.end());
  file_name += u8".png";
  return folder / std::filesystem::path(std::move(file_name));
}

}  // namespace integrations
