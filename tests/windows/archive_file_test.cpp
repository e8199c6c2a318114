// The archive store's file on Windows: wide paths, replacing an existing file, and a file
// held open by another program.

// windows.h must come first: the other headers rely on its definitions.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "app/dashboard/archive.h"
#include "test_support/temp_dir.h"

namespace app::dashboard {
namespace {

using namespace std::chrono_literals;

// A fixed archive time, so the saved contents do not depend on the clock.
const std::chrono::system_clock::time_point kT = std::chrono::sys_days{2026y / 3 / 15} + 10h;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t entries_in(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

TEST(WindowsArchiveFile, SavesReplacesAndReloadsUnderAWidePath) {
  test_support::TempDir dir;
  // A non-ASCII folder name that the test never creates, so the archive path exists only once the
  // store has made it through a wide path.
  const auto folder = dir.path() / L"\u00c4rchiv \u30c7\u30fc\u30bf";
  const auto path = folder / L"archive.json";

  ArchiveStore store = ArchiveStore::load_or_create(path);
  store.manual_archive("r-1", kT);
  ASSERT_TRUE(std::filesystem::exists(path));
  const std::string first = read_file(path);

  store.archive_now("r-1");
  store.manual_unarchive("r-2");
  const std::string second = read_file(path);
  EXPECT_NE(second, first);
  EXPECT_EQ(second.find('\r'), std::string::npos) << "line ends stay LF";
  // No leftover file sits beside archive.json after the saves.
  EXPECT_EQ(entries_in(folder), 1u);

  const ArchiveStore reloaded = ArchiveStore::load_or_create(path);
  // Reloading from disk must give the same records as the live store.
  EXPECT_EQ(reloaded.records(), store.records());
  EXPECT_EQ(reloaded.state_of("r-1"), ArchiveState::Archived);
}

TEST(WindowsArchiveFile, AFileHeldOpenWithoutDeleteSharingIsLeftWhole) {
  test_support::TempDir dir;
  const auto path = dir.path() / L"archive.json";
  ArchiveStore store = ArchiveStore::load_or_create(path);
  store.manual_archive("r-1", kT);
  const std::string saved = read_file(path);

  // Sharing only reads, without delete or write sharing, so the store cannot replace the file
  // while this handle is open.
  const HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
  // The file keeps its old bytes while the handle is held, but the store keeps this change in
  // memory and writes it on the later persist().
  store.manual_unarchive("r-1");
  CloseHandle(reader);

  EXPECT_EQ(read_file(path), saved);
  EXPECT_EQ(entries_in(dir.path()), 1u) << "the temporary file is removed";
  store.persist();
  EXPECT_EQ(ArchiveStore::load_or_create(path).records(), store.records());
}

}  // namespace
}  // namespace app::dashboard
