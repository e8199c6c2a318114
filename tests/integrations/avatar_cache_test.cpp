/*
 * Checks where avatar images are cached: a folder under the per-user roaming directory, holding
 * one PNG per name. Names that would step outside the folder, or that are not valid UTF-8, give no
 * path. With no roaming directory set, every lookup gives nothing.
 */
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
  // The name is appended unchanged: an empty name still gets the extension, and spaces are kept.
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

TEST(AvatarCache, FileInAGivenFolderJoinsLikeThePathOperator) {
  test_support::ScopedRoamingFolder roaming;
  const auto base = roaming.path() / "CORvane" / "avatars";
  for (const std::filesystem::path& folder :
       {base, std::filesystem::path(), std::filesystem::path("/"), std::filesystem::path("rel"),
        std::filesystem::path("rel/")}) {
    // A name of two dots is accepted here because adding the extension turns it into the single
    // file name "...png".
    for (const char* name : {"12345", "", " 7 ", "..", "\xC3\xA9"}) {
      // The expected path is built from a u8string so its bytes are taken as UTF-8, which matches
      // how the function reads the name.
      const std::string file = std::string(name) + ".png";
      const auto joined = avatar_file_in(folder, name);
      ASSERT_TRUE(joined.has_value());
      // Same text, not only the same parts.
      EXPECT_EQ(joined->native(),
                (folder / std::filesystem::path(std::u8string(file.begin(), file.end()))).native())
          << folder << " " << name;
    }
    EXPECT_EQ(avatar_file_in(folder, "a/b"), std::nullopt);
    EXPECT_EQ(avatar_file_in(folder, "C:evil"), std::nullopt);
  }
  EXPECT_EQ(avatar_file_in(base, "12345"), avatar_cache_path("12345"));
}

TEST(AvatarCache, NoRoamingFolderGivesNone) {
  test_support::ScopedRoamingFolder roaming(test_support::ScopedRoamingFolder::kUnset);
  EXPECT_EQ(avatar_cache_dir(), std::nullopt);
  EXPECT_EQ(avatar_cache_path("12345"), std::nullopt);
}

}  // namespace
}  // namespace integrations
