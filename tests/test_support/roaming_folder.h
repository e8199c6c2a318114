// Test helper: points the roaming application-data folder at a fresh temporary folder (or
// at nothing) for the lifetime of the object, restoring the previous setting afterwards.
// Not thread-safe: it changes the process environment.
#pragma once

#include <filesystem>
#include <optional>

#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace test_support {

class ScopedRoamingFolder {
 public:
  enum Unset { kUnset };

  ScopedRoamingFolder() : env_("APPDATA", dir_.path().string()) {}
  explicit ScopedRoamingFolder(Unset) : env_("APPDATA", std::nullopt) {}

  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  ScopedEnv env_;
};

}  // namespace test_support
