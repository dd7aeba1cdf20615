// The user's snippets are private: the folders that hold them are 0700 and the store and content
// files 0600, created that way, so no other local user can read them even for a moment. What an
// older version left readable by others is narrowed; nothing of the user's is ever widened.
#pragma once

#include <filesystem>
#include <stdexcept>

namespace kalvex::database {

constexpr unsigned kPrivateDirectoryMode = 0700;
constexpr unsigned kPrivateFileMode = 0600;

enum class PathKind { kFolder, kFile };

// A folder or file the service must write that its owner made read-only.
class ReadOnlyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// mkdir -p where every folder it makes is 0700; an existing last folder is tightened as below.
// Throws when the path exists and is not a folder.
void makePrivateDirectories(const std::filesystem::path& directory);

// Takes the group and other permissions off `path` when it is a folder or file (as `kind` says)
// of this user; never adds a permission, never follows a link (the path is opened with
// O_NOFOLLOW and changed through that descriptor) and leaves a path of another kind as it is.
// Returns whether it changed anything.
bool tightenIfOwned(const std::filesystem::path& path, PathKind kind);

// Throws ReadOnlyError naming the path and what to change when `path` is a folder or file (as
// `kind` says) of this user without its owner's write permission. Decided by the mode, not by
// access(): root may write anywhere, but a store its user made read-only stays read-only. A
// missing path passes.
void requireWritable(const std::filesystem::path& path, PathKind kind);

}  // namespace kalvex::database
