#include "common/install_layout.h"

#include <mutex>
#include <stdexcept>
#include <system_error>

namespace kalvex {
namespace {

constexpr const char* kPackageFolder = "kalvex-os";

std::mutex& prefixMutex() {
  static std::mutex mutex;
  return mutex;
}

std::filesystem::path& prefixOverride() {
  static std::filesystem::path prefix;
  return prefix;
}

}  // namespace

std::filesystem::path executableDirectory() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without /proc the program cannot tell where it is; the working directory is no substitute,
  // as files there could stand in for the service's own code.
  if (ec) throw std::runtime_error("Cannot find the running program (/proc/self/exe): " + ec.message());
  return self.parent_path();
}

std::filesystem::path installPrefix() {
  {
    std::lock_guard lock(prefixMutex());
    if (!prefixOverride().empty()) return prefixOverride();
  }
  return executableDirectory().parent_path();
}

void setInstallPrefix(std::filesystem::path prefix) {
  std::lock_guard lock(prefixMutex());
  prefixOverride() = std::move(prefix);
}

std::filesystem::path nativeLibraryDirectory() { return installPrefix() / "lib" / kPackageFolder; }

std::filesystem::path bundleDirectory() { return installPrefix() / "share" / kPackageFolder; }

}  // namespace kalvex
