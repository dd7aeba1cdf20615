// The user's snippets are private: the folders that hold them are 0700 and the store and content
// files 0600, created that way, so no other local user can read them even for a moment.
#pragma once

#include <filesystem>

namespace kalvex::database {

constexpr unsigned kPrivateDirectoryMode = 0700;
constexpr unsigned kPrivateFileMode = 0600;

// mkdir -p where every folder it makes is 0700; the last folder is tightened to 0700 when it
// exists already, is a real folder and belongs to this user.
void makePrivateDirectories(const std::filesystem::path& directory);

// Takes group and other permissions off a file or folder of this user (never through a link).
// Returns whether it changed anything.
bool tightenIfOwned(const std::filesystem::path& path, unsigned mode);

}  // namespace kalvex::database
