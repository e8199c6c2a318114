// Whole-file replacement that a crash, a full disk or a failing write cannot leave half
// done: the new text goes to a fresh temporary file in the same folder, is flushed to the
// disk, and only then renamed over the file. A reader sees either the old content or the
// new one, never a truncated mix.
//
// Builds on POSIX and Windows alike (no library beyond the platform's C runtime and, on
// Windows, MoveFileExW). Thread-safety: calls for different paths may run at once; two
// calls for the same path do not coordinate, and the last rename wins.
#pragma once

#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace common {

// Puts `text` into the open temporary `file`; returns false when that fails. The caller
// flushes and closes the file.
using FileContentWriter = std::function<bool(std::FILE* file, std::string_view text)>;

// Replaces the whole content of the file at `path` with `text`, creating the file when it
// is missing. Steps: create a temporary file of a unique name beside `path` (exclusively,
// so no other file is touched), write `text`, flush it to the disk (fsync; _commit on
// Windows), close it, and rename it over `path` (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING on Windows). The folder of `path` must exist. On any failure
// the file at `path` is left as it was, the temporary file is removed, and the error of the
// failing step is returned.
[[nodiscard]] std::expected<void, std::error_code> replace_file_atomically(
    const std::filesystem::path& path, std::string_view text);

// The same with the writing step supplied by the caller, so that tests can make it fail
// part-way; `write` is called once.
[[nodiscard]] std::expected<void, std::error_code> replace_file_atomically(
    const std::filesystem::path& path, std::string_view text, const FileContentWriter& write);

}  // namespace common
