// Where the service's own read-only files are: found from the running executable, never from
// the working directory, so the service behaves the same wherever it is started from.
//
// The build tree and an install prefix share one layout under a prefix, the parent of the
// executable's folder:
//   <prefix>/bin/kalvex-os            the executable (the build tree: <build>/app/kalvex-os)
//   <prefix>/lib/kalvex-os/           native libraries: libOCR, libtree_sitter (grammars built
//                                     in) and the model runtime
//   <prefix>/share/kalvex-os/assets/  models, vocabularies and deployment.json
// The build stages the last two into <build>/lib and <build>/share as links.
#pragma once

#include <filesystem>

namespace kalvex {

// The folder of the running executable, links resolved; std::runtime_error when it cannot be
// found (no /proc).
std::filesystem::path executableDirectory();

// The parent of the executable's folder, unless set (tests set it to the build tree).
std::filesystem::path installPrefix();
void setInstallPrefix(std::filesystem::path prefix);

// <prefix>/lib/kalvex-os
std::filesystem::path nativeLibraryDirectory();
// <prefix>/share/kalvex-os: the application's asset bundle; its files are named "assets/...".
std::filesystem::path bundleDirectory();

}  // namespace kalvex
