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
  // The same text as `folder / file_name` (the name holds no root, so it is appended after a
  // separator when the folder ends in a file name), built as one text so that the path is
  // parsed once instead of copying the folder's parsed parts and appending to them.
  const std::filesystem::path file(std::move(file_name));
  std::filesystem::path::string_type text;
  text.reserve(folder.native().size() + 1 + file.native().size());
  text += folder.native();
  if (folder.has_filename()) text += std::filesystem::path::preferred_separator;
  text += file.native();
  return std::filesystem::path(std::move(text));
}

}  // namespace integrations
