/*
 * Checks on Windows that the roaming application data folder is found and exists, and that the
 * config file and avatar cache paths are built under it with backslash separators.
 */
#include "common/known_folders.h"

#include <gtest/gtest.h>

#include "app/config.h"
#include "integrations/avatar_cache.h"

namespace {

// `path` is the roaming folder followed by `tail`, joined with backslashes.
void expect_under_roaming(const std::optional<std::filesystem::path>& path,
                          const std::wstring& tail) {
  const auto roaming = common::roaming_app_data_dir();
  ASSERT_TRUE(roaming.has_value());
  ASSERT_TRUE(path.has_value());
  // An exact wide-string comparison rejects any forward slash in the joined tail.
  EXPECT_EQ(path->wstring(), roaming->wstring() + tail);
}

TEST(WindowsKnownFolders, RoamingFolderIsFoundAndPathsUseBackslashes) {
  const auto roaming = common::roaming_app_data_dir();
  ASSERT_TRUE(roaming.has_value());
  EXPECT_TRUE(std::filesystem::is_directory(*roaming));
  expect_under_roaming(app::config_path(), L"\\CORvane\\config.toml");
  expect_under_roaming(integrations::avatar_cache_path("12345"), L"\\CORvane\\avatars\\12345.png");
}

}  // namespace
