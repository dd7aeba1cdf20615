// The file-system part of opening the store: moving older locations into place, finding the
// store file and creating it on the first run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/platform_enum.h"

namespace kalvex::database {

// The store file and SQLite's files beside it, by their suffix.
inline constexpr const char* kStoreFileSuffixes[] = {"", "-wal", "-shm", "-journal"};

struct DatabaseOptions;

// Moves older locations, makes sure "<D>/Kalvex/Formats" exists and returns the store file
// "<D>/Kalvex/db.sqlite", creating it (and calling onCreated) when it does not exist.
std::filesystem::path prepareStoreFile(const DatabaseOptions& options);

// Where older macOS and Windows installations kept their data, found from the data directory
// and its "Users" component; nothing when the path names no user or the platform has none.
std::optional<std::string> legacyDirectory(std::string_view dataDirectory, core::PlatformEnum platform);

// Copies the tree at `from` into `to`. Links are copied as links, never followed. A file that
// would replace the live store `liveStore` is set aside beside it instead.
void copyPath(const std::filesystem::path& from, const std::filesystem::path& to,
              const std::filesystem::path& liveStore);

// "<path>.set-aside", or with a number added when that name is taken.
std::filesystem::path setAsideName(const std::filesystem::path& path);

}  // namespace kalvex::database
