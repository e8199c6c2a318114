#include "common/atomic_file.h"

#include <cerrno>
#include <cstdint>
#include <random>

#ifdef _WIN32
// windows.h must come first: the other headers rely on its definitions.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace common {
namespace {

// The error of the C runtime call that just failed; EIO when it left no errno.
std::error_code errno_error() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

// A temporary file open for writing, and its path.
struct TempFile {
  std::FILE* file = nullptr;
  std::filesystem::path path;
};

// Opens a new file named `path` + "." + 16 random hexadecimal digits + ".tmp". The name is
// created exclusively, so an existing file is never opened; a name taken by then is
// retried with other digits.
[[nodiscard]] std::expected<TempFile, std::error_code> create_temp_beside(
    const std::filesystem::path& path) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::uint64_t digits = (std::uint64_t{random()} << 32) ^ random();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(digits));
    std::filesystem::path candidate = path;
    candidate += suffix;
    errno = 0;
#ifdef _WIN32
    const int fd =
        _wopen(candidate.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(errno_error());
    }
#ifdef _WIN32
    std::FILE* file = _fdopen(fd, "wb");
#else
    std::FILE* file = ::fdopen(fd, "wb");
#endif
    if (file == nullptr) {
      const std::error_code error = errno_error();
#ifdef _WIN32
      _close(fd);
#else
      ::close(fd);
#endif
      std::error_code ignored;
      std::filesystem::remove(candidate, ignored);
      return std::unexpected(error);
    }
    return TempFile{file, std::move(candidate)};
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// Pushes what `file` holds through the C runtime's buffer and the system's cache to disk.
bool flush_to_disk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return ::fsync(::fileno(file)) == 0;
#endif
}

// Renames `from` to `to`, replacing `to` when it exists.
[[nodiscard]] std::expected<void, std::error_code> move_over(const std::filesystem::path& from,
                                                             const std::filesystem::path& to) {
#ifdef _WIN32
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return std::unexpected(
        std::error_code(static_cast<int>(GetLastError()), std::system_category()));
  }
#else
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno_error());
#endif
  return {};
}

bool write_whole(std::FILE* file, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace

std::expected<void, std::error_code> replace_file_atomically(const std::filesystem::path& path,
                                                             std::string_view text) {
  return replace_file_atomically(path, text, write_whole);
}

std::expected<void, std::error_code> replace_file_atomically(const std::filesystem::path& path,
                                                             std::string_view text,
                                                             const FileContentWriter& write) {
  auto temp = create_temp_beside(path);
  if (!temp) return std::unexpected(temp.error());
  errno = 0;
  bool written = write(temp->file, text) && flush_to_disk(temp->file);
  std::error_code error = written ? std::error_code() : errno_error();
  if (std::fclose(temp->file) != 0 && written) {
    written = false;
    error = errno_error();
  }
  if (written) {
    auto moved = move_over(temp->path, path);
    if (moved) return {};
    error = moved.error();
  }
  std::error_code ignored;
  std::filesystem::remove(temp->path, ignored);
  return std::unexpected(error);
}

}  // namespace common
