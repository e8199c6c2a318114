/*
 * Tests replace_file_atomically. After any call, the target holds either its old text or the
 * complete new text, and no temporary file is left in the folder. An optional writer callback
 * replaces the real write, so a failure partway through can be forced.
 */
#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace common {
namespace {

// Binary mode compares the exact bytes, with no newline translation.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(ReplaceFileAtomically, CreatesThenReplacesLeavingOnlyTheFile) {
  test_support::TempDir dir;
  const auto path = dir.path() / "state.json";
  // The first text is longer, so a leftover tail would show if the second replace kept old bytes.
  ASSERT_TRUE(replace_file_atomically(path, "first, and longer\n"));
  ASSERT_TRUE(replace_file_atomically(path, "second\n"));
  EXPECT_EQ(read_file(path), "second\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(ReplaceFileAtomically, AFailingWriteKeepsTheOldContentAndRemovesTheTemporaryFile) {
  test_support::TempDir dir;
  const auto path = dir.path() / "state.json";
  ASSERT_TRUE(replace_file_atomically(path, "old content"));
  // Writes half the bytes and then reports failure, imitating a write cut off midway.
  const auto interrupted = [](std::FILE* file, std::string_view text) {
    std::fwrite(text.data(), 1, text.size() / 2, file);
    return false;
  };
  EXPECT_FALSE(replace_file_atomically(path, "new content, never complete", interrupted));
  EXPECT_EQ(read_file(path), "old content");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(ReplaceFileAtomically, AMissingFolderFails) {
  test_support::TempDir dir;
  EXPECT_FALSE(replace_file_atomically(dir.path() / "missing" / "state.json", "text"));
  // A failed call leaves nothing behind in the existing parent folder either.
  EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace
}  // namespace common
