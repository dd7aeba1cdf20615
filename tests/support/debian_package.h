// The Debian package of the finished build, made as `make package` makes it into a folder of the
// test's own and unpacked into a scratch root as dpkg would install it. Tests running at once
// each make their own.
#pragma once

#include <filesystem>
#include <string>

#include "support/child_process.h"

namespace kalvex::testing {

struct UnpackedPackage {
  std::filesystem::path deb;
  std::filesystem::path root;
  std::string error;  // empty when both steps worked

  std::filesystem::path program() const { return root / "usr/bin/kalvex-os"; }
};

// `cpack` is the build's cpack, `buildDirectory` its tree; the package goes to
// <scratch>/packages and is unpacked into <scratch>/root.
inline UnpackedPackage makeAndUnpackPackage(const std::filesystem::path& cpack,
                                            const std::filesystem::path& buildDirectory,
                                            const std::filesystem::path& scratch) {
  namespace fs = std::filesystem;
  using namespace std::chrono_literals;
  UnpackedPackage package;
  const fs::path packages = scratch / "packages";
  package.root = scratch / "root";
  // Stripping and compressing take a while on a loaded machine.
  const auto made = runTool({cpack.string(), "--config", (buildDirectory / "CPackConfig.cmake").string(), "-B",
                             packages.string()},
                            240s);
  if (made.exitCode != 0) {
    package.error = "cpack failed:\n" + made.output;
    return package;
  }
  for (const auto& entry : fs::directory_iterator(packages)) {
    if (entry.path().extension() == ".deb") package.deb = entry.path();
  }
  if (package.deb.empty()) {
    package.error = "cpack made no package:\n" + made.output;
    return package;
  }
  const auto unpacked = runTool({"dpkg-deb", "-x", package.deb.string(), package.root.string()}, 60s);
  if (unpacked.exitCode != 0) package.error = "dpkg-deb -x failed:\n" + unpacked.output;
  return package;
}

}  // namespace kalvex::testing
