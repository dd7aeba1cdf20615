// Files that are replaced whole: a reader sees the old content or the new, never a mix, and a
// crash leaves no half-written file behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kalvex {

// Writes `content` to a temporary file beside `path`, sets `mode` on it (not left to the umask),
// syncs it, renames it over `path` and syncs the folder. A link at `path` is replaced, never
// written through. The folder is made (0700) when missing. Fails with std::system_error naming
// the file; a failure leaves `path` as it was and no temporary file.
void writeFileWhole(const std::filesystem::path& path, std::string_view content, mode_t mode);

// The whole content of `path`, or nothing when there is no such file. A link is not followed:
// it fails with std::system_error, as does any other read failure. Files past `limit` bytes fail
// too, so a stray huge file cannot take the memory.
std::optional<std::string> readFileNoFollow(const std::filesystem::path& path, size_t limit = 1 << 20);

}  // namespace kalvex
