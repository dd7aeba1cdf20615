/*
 * Resolves, creates and checks the service's folders. data prefers the documents folder and falls
 * back to the application-support folder. support prefers application support and falls back to
 * the temporary folder. Each result is computed once per DirectoryFinder under call_once and kept,
 * together with any failure, which every later call rethrows. Environment lookups go through an
 * injected function: instance reads the real environment, while other finders can be given their
 * own lookup.
 */
#include "service/directory_finder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "common/console_line.h"
#include "database/private_files.h"
#include "service/logger.h"

namespace kalvex::service {

namespace fs = std::filesystem;

namespace {
constexpr const char* kSeparator = "/";
constexpr const char* kApplicationId = "com.kalvex.os";
}  // namespace

DirectoryFinder& DirectoryFinder::instance() {
  // Never destroyed: the log file's writer thread may still ask for the support directory
  // while the process ends.
  static auto* finder = new DirectoryFinder([](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  });
  return *finder;
}

DirectoryFinder::DirectoryFinder(EnvLookup env) : env_(std::move(env)) {}

std::string DirectoryFinder::postfix() {
  // For example, documents "/home/a/Documents" plus this gives
  // "/home/a/Documents/com.kalvex.os/production".
  return std::string(kSeparator) + kApplicationId + kSeparator + "production";
}

// Shorter than postfix because applicationSupport already ends in the application id.
std::string DirectoryFinder::supportPostfix() { return std::string(kSeparator) + "production"; }

// XDG variables count only when they hold an absolute path.
fs::path DirectoryFinder::absoluteVariable(const char* name) const {
  auto value = env_(name);
  // An unset, empty or relative value gives an empty path, which the callers treat as absent.
  if (value && !value->empty() && value->front() == '/') return fs::path(*value);
  return {};
}

fs::path DirectoryFinder::home() const {
  const auto home = env_("HOME");
  if (!home || home->empty()) throw std::runtime_error("The home directory is unknown (HOME is not set)");
  // A relative one would put the user's snippets under whatever folder the program starts in.
  if (home->front() != '/') {
    throw std::runtime_error("The home directory is unknown: HOME is \"" + controlEscaped(*home) +
                             "\", which is not an absolute path. Set HOME to the full path of the home folder.");
  }
  return fs::path(*home);
}

fs::path DirectoryFinder::documents() const {
  if (auto dir = absoluteVariable("XDG_DOCUMENTS_DIR"); !dir.empty()) return dir;
  return home() / "Documents";
}

// The application's own folder inside the user's data directory.
fs::path DirectoryFinder::applicationSupport() const {
  if (auto dir = absoluteVariable("XDG_DATA_HOME"); !dir.empty()) return dir / kApplicationId;
  return home() / ".local" / "share" / kApplicationId;
}

fs::path DirectoryFinder::temporary() const {
  if (auto dir = absoluteVariable("TMPDIR"); !dir.empty()) return dir;
  // Without an absolute TMPDIR, the standard library's own temporary folder is used.
  return fs::temp_directory_path();
}

const fs::path& DirectoryFinder::find(Kept& kept, const std::function<fs::path()>& first,
                                      const std::function<fs::path()>& fallback, bool userData) {
  std::call_once(kept.once, [&] {
    try {
      fs::path path;
      try {
        // Any exception from the preferred path, such as HOME being unset or relative, switches to
        // the fallback; a throw from the fallback is kept as the failure.
        path = first();
      } catch (const std::exception&) {
        path = fallback();
      }
      // The user's snippets are not written where the user made the folder read-only.
      if (userData) database::requireWritable(path, database::PathKind::kFolder);
      database::makePrivateDirectories(path);
      kept.path = ensure(path);
    } catch (...) {
      // The failure is stored because call_once would run the lambda again after an exception;
      // storing it makes every call rethrow the same error.
      kept.failure = std::current_exception();
    }
  });
  if (kept.failure) std::rethrow_exception(kept.failure);
  return kept.path;
}

const fs::path& DirectoryFinder::data() {
  return find(
      data_, [&] { return fs::path(documents().string() + postfix()); },
      [&] { return fs::path(applicationSupport().string() + supportPostfix()); }, true);
}

const fs::path& DirectoryFinder::support() {
  return find(
      support_, [&] { return fs::path(applicationSupport().string() + supportPostfix()); },
      [&] { return fs::path(temporary().string() + postfix()); }, false);
}

fs::path DirectoryFinder::ensure(const fs::path& directory) {
  std::error_code ec;
  if (!fs::exists(directory, ec)) {
    // A missing directory is only logged and is still returned.
    logger().error("Directory Does Not Exist: " + directory.string());
    return directory;
  }
  // Writes, closes and deletes a probe file to show that the folder is writable. Any failure is
  // logged, a leftover probe is removed, and the directory is still returned.
  const fs::path probe = directory.string() + "/.verification";
  try {
    {
      std::ofstream out(probe, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("cannot create " + probe.string());
      out << "verified";
      out.close();
      // Checked again after close, because a buffered write can fail only when it is flushed.
      if (!out) throw std::runtime_error("cannot write " + probe.string());
    }
    if (!fs::remove(probe)) throw std::runtime_error("cannot delete " + probe.string());
  } catch (const std::exception& e) {
    std::error_code ignored;
    fs::remove(probe, ignored);
    logger().error("Directory Failed to Verify: " + directory.string(), e);
  }
  return directory;
}

}  // namespace kalvex::service
