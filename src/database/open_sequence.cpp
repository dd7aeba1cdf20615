/*
 * Prepares the store file before the database opens. prepareStoreFile first refuses read-only
 * folders and store files, then moves older locations into "<D>/Kalvex", makes the folders
 * private, and either creates the store as 0600 or narrows the existing store and its side files.
 * Legacy moves print their errors instead of failing the open, while errors from the bare-store
 * move and from the creation propagate. copyPath and setAsideName keep a copied file from
 * replacing an existing live store.
 */
#include "database/open_sequence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <system_error>
#include <vector>

#include <spdlog/spdlog.h>

#include "common/console_line.h"
#include "database/database.h"
#include "database/private_files.h"

namespace kalvex::database {

namespace fs = std::filesystem;

namespace {

// The result always has at least one element. For example, "a/b" gives {"a","b"}, a leading
// separator gives an empty first part, and "" gives {""}.
std::vector<std::string> splitAt(std::string_view text, char separator) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == separator) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// lstat judges a link itself rather than its target; a failed lstat counts as not owned.
bool ownedByUs(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

void moveLinuxLegacy(const fs::path& legacy, const fs::path& target, const fs::path& liveStore) {
  auto status = fs::symlink_status(legacy);
  // symlink_status does not follow links, so a dangling link still counts as present and is
  // refused below.
  if (!fs::exists(status)) return;
  // Another user could have planted the folder (or a link) in the shared temporary directory.
  if (fs::is_symlink(status) || !fs::is_directory(status) || !ownedByUs(legacy)) {
    spdlog::warn("Not moving {}: it is a link or not a folder of this user", legacy.string());
    return;
  }
  // Copy first, then remove the legacy tree. A throw from the copy reaches the catch in
  // moveLegacyLocations, so the legacy tree is kept.
  copyPath(legacy, target, liveStore);
  fs::remove_all(legacy);
}

void moveLegacyLocations(const std::string& d, core::PlatformEnum platform, const DatabaseOptions& options,
                         const fs::path& liveStore) {
  try {
    switch (platform) {
      case core::PlatformEnum::WINDOWS:
      case core::PlatformEnum::MACOS: {
        auto legacy = legacyDirectory(d, platform);
        if (!legacy || !fs::exists(*legacy)) return;
        // A rename, not a copy. If it throws, the catch below prints the error and the open goes
        // on.
        fs::rename(*legacy, d + (platform == core::PlatformEnum::WINDOWS ? "\\Kalvex" : "/Kalvex"));
        return;
      }
      case core::PlatformEnum::LINUX:
        // Linux copies from the configured legacy folder rather than deriving one from the data
        // directory.
        moveLinuxLegacy(options.linuxLegacyDirectory, fs::path(d) / "Kalvex", liveStore);
        return;
      default:
        printLine("No case found: " + std::string(record::enumText(platform)));
    }
  } catch (const std::exception& e) {
    printLine(std::string("Was unable to copy your db to the new location. !!!!! Major Error !!!!! Error: ") + e.what());
  }
}

// A bare "<D>/db.sqlite" of older installations moves into "<D>/Kalvex" unless a store is
// already there: a stray file never overwrites a live store.
void moveBareStore(const fs::path& d, const fs::path& store) {
  fs::path bare = d / "db.sqlite";
  // symlink_status keeps a link named db.sqlite from being taken as the bare store.
  if (!fs::is_regular_file(fs::symlink_status(bare))) return;
  // Made with the default mode; the later makePrivateDirectories calls in prepareStoreFile narrow
  // these folders.
  fs::create_directory(d / "Kalvex");
  fs::create_directory(d / "Kalvex" / "Formats");
  if (fs::exists(fs::symlink_status(store))) {
    fs::path aside = setAsideName(bare);
    fs::rename(bare, aside);
    spdlog::warn("Found a database at {} while {} is in use; set it aside as {}", bare.string(), store.string(),
                 aside.string());
    return;
  }
  // Copy and then remove rather than rename, so a failed copy leaves the bare file where it was.
  fs::copy_file(bare, store, fs::copy_options::overwrite_existing);
  fs::remove(bare);
}

}  // namespace

// For example, "db.sqlite" gives "db.sqlite.set-aside"; if that name is taken,
// "db.sqlite.set-aside.1", then ".2", and so on.
fs::path setAsideName(const fs::path& path) {
  fs::path candidate = path.string() + ".set-aside";
  for (int n = 1; fs::exists(fs::symlink_status(candidate)); ++n) {
    candidate = path.string() + ".set-aside." + std::to_string(n);
  }
  return candidate;
}

std::optional<std::string> legacyDirectory(std::string_view d, core::PlatformEnum platform) {
  bool windows = platform == core::PlatformEnum::WINDOWS;
  if (!windows && platform != core::PlatformEnum::MACOS) return std::nullopt;
  auto parts = splitAt(d, windows ? '\\' : '/');
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] != "Users") continue;
    // Only the first "Users" part is considered: if it is last or followed by an empty part, the
    // result is nothing.
    if (i + 1 >= parts.size() || parts[i + 1].empty()) return std::nullopt;
    const std::string& user = parts[i + 1];
    std::string prefix(d.substr(0, d.find(user)));
    return prefix + user + (windows ? "\\AppData\\Local\\Temp\\Kalvex" : "/Library/Kalvex");
  }
  return std::nullopt;
}

void copyPath(const fs::path& from, const fs::path& to, const fs::path& liveStore) {
  fs::create_directories(to);
  // The iterator is built without follow_directory_symlink, so linked folders are not entered;
  // they are recreated as links below.
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    // Lexical: resolving the entry would follow a link out of the tree.
    fs::path target = to / it->path().lexically_relative(from);
    auto status = it->symlink_status();
    if (fs::is_symlink(status)) {
      fs::create_directories(target.parent_path());
      if (fs::exists(fs::symlink_status(target))) fs::remove(target);
      // The new link gets the same target text as the old one and is not resolved.
      fs::create_symlink(fs::read_symlink(it->path()), target);
    } else if (fs::is_directory(status)) {
      fs::create_directories(target);
    } else if (fs::is_regular_file(status)) {
      // Only a file whose target is the live store path is redirected, and only while that store
      // exists; other files overwrite their target.
      if (target == liveStore && fs::exists(fs::symlink_status(target))) {
        fs::path aside = setAsideName(target);
        spdlog::warn("Found a database at {} while {} is in use; set it aside as {}", it->path().string(),
                     target.string(), aside.string());
        target = aside;
      }
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing);
    }
  }
}

fs::path prepareStoreFile(const DatabaseOptions& options) {
  const fs::path d = options.dataDirectory();
  const std::string dText = d.string();
  const fs::path store = d / "Kalvex" / "db.sqlite";
  printLine("FROM DATABSE " + dText + " for " + std::string(record::enumText(options.platform)));
  // A store its user made read-only stops the open before anything is moved, made or narrowed;
  // it is never made writable behind the user's back.
  for (const fs::path& folder : {d, d / "Kalvex", d / "Kalvex" / "Formats"}) requireWritable(folder, PathKind::kFolder);
  for (const char* suffix : kStoreFileSuffixes) requireWritable(store.string() + suffix, PathKind::kFile);
  moveLegacyLocations(dText, options.platform, options, store);
  moveBareStore(d, store);
  printLine("PATH DATABSE\n" + store.string());
  // Decided after the moves, so a store moved into place counts as existing and onCreated is not
  // called for it.
  bool created = !fs::exists(store);
  makePrivateDirectories(d);
  makePrivateDirectories(d / "Kalvex");
  makePrivateDirectories(d / "Kalvex" / "Formats");
  if (created) {
    // SQLite gives its journal files the store's mode, so 0600 here keeps them private too.
    int fd = ::open(store.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot create " + store.string());
    ::close(fd);
    // Called only after the empty store file exists with mode 0600.
    if (options.onCreated) options.onCreated();
  } else {
    // Narrows the store and its -wal, -shm and -journal files if they are owned by this user;
    // missing ones are skipped.
    for (const char* suffix : kStoreFileSuffixes) tightenIfOwned(store.string() + suffix, PathKind::kFile);
  }
  return store;
}

}  // namespace kalvex::database
