// Test helper: points the roaming application-data folder at a fresh temporary folder (or
// at nothing) for the lifetime of the object, restoring the previous setting afterwards.
// Not thread-safe: it changes the process environment.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "test_support/temp_dir.h"

namespace test_support {

class ScopedRoamingFolder {
 public:
  enum Unset { kUnset };

  ScopedRoamingFolder() : previous_(read()) { ::setenv("APPDATA", dir_.path().c_str(), 1); }
  explicit ScopedRoamingFolder(Unset) : previous_(read()) { ::unsetenv("APPDATA"); }
  ~ScopedRoamingFolder() {
    if (previous_) {
      ::setenv("APPDATA", previous_->c_str(), 1);
    } else {
      ::unsetenv("APPDATA");
    }
  }
  ScopedRoamingFolder(const ScopedRoamingFolder&) = delete;
  ScopedRoamingFolder& operator=(const ScopedRoamingFolder&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  static std::optional<std::string> read() {
    const char* value = std::getenv("APPDATA");
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  TempDir dir_;
  std::optional<std::string> previous_;
};

}  // namespace test_support
