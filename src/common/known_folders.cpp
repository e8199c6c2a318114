/*
 * Looks up the roaming folder through the shell's known-folder call on Windows and through the
 * APPDATA environment variable elsewhere. Either way, a failed lookup gives none.
 */
#include "common/known_folders.h"

#ifdef _WIN32
// windows.h must come first: the other headers rely on its definitions.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#else
#include <cstdlib>
#endif

namespace common {

#ifdef _WIN32

std::optional<std::filesystem::path> roaming_app_data_dir() {
  PWSTR raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(result) && raw != nullptr) folder = std::filesystem::path(raw);
  // The buffer is allocated by the shell and freed whether or not the call succeeded; freeing
  // nullptr is allowed.
  CoTaskMemFree(raw);
  return folder;
}

#else

std::optional<std::filesystem::path> roaming_app_data_dir() {
  const char* value = std::getenv("APPDATA");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

#endif

}  // namespace common
