#include "integrations/avatar_cache.h"

#include <gtest/gtest.h>

#include "test_support/roaming_folder.h"

namespace integrations {
namespace {

TEST(AvatarCache, PathsUnderTheRoamingFolder) {
  test_support::ScopedRoamingFolder roaming;
  const auto base = roaming.path() / "CORvane" / "avatars";
  EXPECT_EQ(avatar_cache_dir(), base);
  EXPECT_EQ(avatar_cache_path("12345"), base / "12345.png");
  EXPECT_EQ(avatar_cache_path(""), base / ".png");
  EXPECT_EQ(avatar_cache_path(" 7 "), base / " 7 .png");
  EXPECT_FALSE(std::filesystem::exists(base));  // computing paths creates nothing
}

TEST(AvatarCache, NamesThatWouldLeaveTheFolderGiveNone) {
  test_support::ScopedRoamingFolder roaming;
  for (const char* name : {"a/b", "..\\x", "C:evil", "/", ":", "bad\xFFutf8"}) {
    EXPECT_EQ(avatar_cache_path(name), std::nullopt) << name;
  }
}

TEST(AvatarCache, NoRoamingFolderGivesNone) {
  test_support::ScopedRoamingFolder roaming(test_support::ScopedRoamingFolder::kUnset);
  EXPECT_EQ(avatar_cache_dir(), std::nullopt);
  EXPECT_EQ(avatar_cache_path("12345"), std::nullopt);
}

}  // namespace
}  // namespace integrations
