// Opening our own native libraries (libOCR, libtree_sitter) at run time.
//
// A library is looked for in four places, in order: the anchor directory, its "bin" folder, its
// parent and the parent's "bin" folder. The anchor is found from the running executable (the
// native-library folder of its install layout, common/install_layout.h), never from the working
// directory, so that a changed working directory cannot substitute code. Each
// library is opened once per process and kept; lookups of its functions go to that handle.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/errors.h"

namespace ml {

class DLib {
 public:
  DLib(void* handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

  // Throws kalvex::Exception naming the function when the library lacks it.
  void* lookup(const char* name) const;

  template <typename Fn>
  Fn* function(const char* name) const {
    return reinterpret_cast<Fn*>(lookup(name));
  }

 private:
  void* handle_;
  std::filesystem::path path_;
};

// ".so" on Linux, ".dylib" on macOS, ".dll" on Windows.
std::string systemLibExtension();

// The directory the search starts from: <prefix>/lib/kalvex-os unless set (tests set it to the
// build tree).
std::filesystem::path nativeLibraryAnchor();
void setNativeLibraryAnchor(std::filesystem::path anchor);

// Finds and opens `baseName` + systemLibExtension(). Failures throw kalvex::Exception
// "Failed to load Dynamic Library <name> due to <cause>}", where a library found nowhere gives
// the cause "Exception: Dynamic Library does not exist on any of the following search paths"
// followed by the tried paths. Thread-safe: the OCR worker and the event loop both call it.
const DLib& loadDynamicLibrary(std::string_view baseName);

}  // namespace ml
