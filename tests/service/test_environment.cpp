// Points every user directory of the process at a fresh temporary folder before any test runs,
// so that the process-wide logger and directory finder never touch the real home directory.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct IsolatedUserDirectories {
  IsolatedUserDirectories() {
    char pattern[] = "/tmp/kalvex-service-home-XXXXXX";
    root = mkdtemp(pattern);
    for (const auto& [name, sub] : {std::pair{"HOME", "/home"}, {"XDG_CONFIG_HOME", "/config"},
                                    {"XDG_DATA_HOME", "/share"}, {"XDG_DOCUMENTS_DIR", "/docs"}}) {
      std::filesystem::create_directories(root + sub);
      setenv(name, (root + sub).c_str(), 1);
    }
  }
  ~IsolatedUserDirectories() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::string root;
};

const IsolatedUserDirectories isolated;

}  // namespace
