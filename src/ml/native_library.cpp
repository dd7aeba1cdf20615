/*
 * Finds, opens and caches native libraries and looks up their symbols. loadDynamicLibrary tries
 * four directories under the anchor in order. It opens the first file that exists once and keeps
 * its DLib for the life of the process in a map keyed by path. One mutex guards the map and the
 * anchor override.
 */
#include "ml/native_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "common/install_layout.h"

namespace ml {
namespace {

std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Opened libraries by the path they were found at; never closed, as the process keeps using them.
std::map<std::filesystem::path, std::unique_ptr<DLib>>& openedLibraries() {
  static std::map<std::filesystem::path, std::unique_ptr<DLib>> libraries;
  return libraries;
}

std::filesystem::path& anchorOverride() {
  static std::filesystem::path anchor;
  return anchor;
}

}  // namespace

void* DLib::lookup(const char* name) const {
  // Clears any earlier dlerror state before dlsym.
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr) {
    throw kalvex::Exception("Failed to lookup symbol '" + std::string(name) + "' in " + path_.string());
  }
  return symbol;
}

std::string systemLibExtension() {
#if defined(__APPLE__)
  return ".dylib";
#elif defined(_WIN32)
  return ".dll";
#elif defined(__linux__)
  return ".so";
#else
  // Chosen at compile time; on any other platform every load throws here.
  throw kalvex::Exception("Unsupported OS: unknown!");
#endif
}

std::filesystem::path nativeLibraryAnchor() {
  std::lock_guard lock(registryMutex());
  // An empty override means none is set, so the install layout's directory is used.
  return anchorOverride().empty() ? kalvex::nativeLibraryDirectory() : anchorOverride();
}

void setNativeLibraryAnchor(std::filesystem::path anchor) {
  std::lock_guard lock(registryMutex());
  anchorOverride() = std::move(anchor);
}

const DLib& loadDynamicLibrary(std::string_view baseName) {
  const std::string fileName = std::string(baseName) + systemLibExtension();
  // Read before the lock is taken, because nativeLibraryAnchor locks the same non-recursive mutex
  // and would deadlock here.
  const std::filesystem::path anchor = nativeLibraryAnchor();
  std::lock_guard lock(registryMutex());
  try {
    std::vector<std::string> tried;
    for (const char* dir : {".", "./bin", "..", "../bin"}) {
      // Joined but not normalised, so the tried paths show exactly what was tested.
      const std::filesystem::path candidate = anchor / dir / fileName;
      tried.push_back(candidate.string());
      std::error_code ec;
      const bool exists = std::filesystem::exists(candidate, ec);
      if (ec) throw std::runtime_error("Cannot check existence of file");
      if (!exists) continue;
      auto& opened = openedLibraries();
      // A library already opened from this path is returned without a second dlopen, so all
      // callers share one DLib.
      if (auto it = opened.find(candidate); it != opened.end()) return *it->second;
      // RTLD_NOW resolves every symbol at open, so an unmet dependency fails here rather than at
      // the first call; RTLD_LOCAL keeps the library's symbols from other libraries.
      void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) {
        const char* cause = dlerror();
        throw std::runtime_error(cause ? cause : "dlopen failed");
      }
      return *opened.emplace(candidate, std::make_unique<DLib>(handle, candidate)).first->second;
    }
    std::string list;
    for (const std::string& path : tried) list += (list.empty() ? "" : ", ") + path;
    throw kalvex::Exception("Exception: Dynamic Library does not exist on any of the following search paths \n[" +
                            list + "\n ]");
  } catch (const std::exception& e) {
    throw kalvex::Exception("Failed to load Dynamic Library " + std::string(baseName) + " due to " + e.what() + "}");
  }
}

}  // namespace ml
