#include "common/known_folders.h"

#include <gtest/gtest.h>

#include "integrations/avatar_cache.h"

namespace {

TEST(WindowsKnownFolders, RoamingFolderIsFoundAndPathsUseBackslashes) {
  const auto roaming = common::roaming_app_data_dir();
  ASSERT_TRUE(roaming.has_value());
  EXPECT_TRUE(std::filesystem::is_directory(*roaming));
  const auto avatar = integrations::avatar_cache_path("12345");
  ASSERT_TRUE(avatar.has_value());
  const std::wstring text = avatar->wstring();
  const std::wstring tail = L"\\CORvane\\avatars\\12345.png";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.substr(0, roaming->wstring().size()), roaming->wstring());
}

}  // namespace
