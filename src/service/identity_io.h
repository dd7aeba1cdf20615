// Identity files: a stable identifier per service and per connector, kept in
// "<data>/Kalvex/.identity/.<name>" as "<identifier>+<secondary part>".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kalvex::service {

// Whether `name` can be used as one file-name segment: letters, digits, "_", "-" and ".", not
// starting with "." (so never "." or ".."), at most 255 characters.
bool isSafeFileNameSegment(std::string_view name);

// The identity file of `name` under the data directory; std::invalid_argument when `name` is not
// a safe file-name segment.
std::filesystem::path identityFile(const std::filesystem::path& data, std::string_view name);

// The identifier in an identity file's content: the text before the first "+", or all of it.
// Nothing is trimmed.
std::string identifierOf(std::string_view content);

// Reads the identifier from `file`, or creates it (with its parents) holding
// `id` + "+" + `secondary` (or "unknown") and returns `id`. A file that cannot be read or holds
// no identifier (empty, or nothing before the "+") is written anew the same way. A failure to
// write throws.
// Callers wait for the open database first: its migrations write and rename identity files.
std::string readOrCreateIdentity(const std::filesystem::path& file, const std::string& id,
                                 const std::optional<std::string>& secondary);

}  // namespace kalvex::service
