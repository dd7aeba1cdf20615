// The Debian package of `make package`, unpacked into a scratch root as dpkg would install it,
// runs with a fresh home: it finds its models, build information and native libraries in the
// unpacked tree, never in the build tree or the working directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/service_client.h"
#include "app/service_process.h"
#include "service/temp_dir.h"
#include "service/read_file.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;

// Runs a shell command with its output in `log`; true on exit code 0.
bool run(const std::string& command, const fs::path& log) {
  return std::system((command + " >'" + log.string() + "' 2>&1").c_str()) == 0;
}

using service::testing::readFile;

// The RUNPATH of `program` as readelf shows it, between the brackets.
std::string runPath(const fs::path& program, const fs::path& log) {
  if (!run("readelf -d '" + program.string() + "'", log)) return "(readelf failed)";
  const std::string text = readFile(log);
  const size_t at = text.find("Library runpath: [");
  if (at == std::string::npos) return "(none)";
  const size_t begin = at + std::string("Library runpath: [").size();
  return text.substr(begin, text.find(']', begin) - begin);
}

// The model runtime is found through the run path: the layout's library folder only, with no
// empty entry (that would be the working directory) and no build-tree folder.
TEST(RunPath, BuildTreeProgramUsesOnlyTheLayoutsLibraryFolder) {
  testing::TempDir scratch;
  EXPECT_EQ(runPath(KALVEX_OS_BINARY, scratch.path() / "log.txt"), "$ORIGIN/../lib/kalvex-os");
}

TEST(InstalledPackage, RunsFromTheUnpackedPackageWithAFreshHome) {
  if (std::system("command -v dpkg-deb >/dev/null 2>&1") != 0) GTEST_SKIP() << "dpkg-deb is not installed";
  testing::TempDir scratch;
  const fs::path packages = scratch.path() / "packages";
  const fs::path root = scratch.path() / "root";
  const fs::path log = scratch.path() / "log.txt";

  // The package of the finished build, made as `make package` makes it, into a folder of our own.
  ASSERT_TRUE(run(std::string("'") + KALVEX_CPACK + "' --config '" + KALVEX_BINARY_DIR + "/CPackConfig.cmake' -B '" +
                      packages.string() + "'",
                  log))
      << readFile(log);
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(packages)) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << readFile(log);

  // Dependencies come from what the programs link, plus the OCR language data.
  ASSERT_TRUE(run("dpkg-deb -f '" + deb.string() + "' Depends", log));
  const std::string depends = readFile(log);
  for (const char* package : {"libtesseract", "libsqlite3", "libcurl", "libtree-sitter", "tesseract-ocr-eng"}) {
    EXPECT_NE(depends.find(package), std::string::npos) << package << " not in " << depends;
  }

  ASSERT_TRUE(run("dpkg-deb -x '" + deb.string() + "' '" + root.string() + "'", log)) << readFile(log);
  const fs::path program = root / "usr" / "bin" / "kalvex-os";
  for (const fs::path& file :
       {program, root / "usr/lib/kalvex-os/libOCR.so", root / "usr/lib/kalvex-os/libtree_sitter.so",
        root / "usr/lib/kalvex-os/libtensorflowlite_c-linux.so", root / "usr/share/kalvex-os/assets/deployment.json",
        root / "usr/share/kalvex-os/assets/lang_classifier.tflite",
        root / "usr/share/applications/com.kalvex.os.desktop"}) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  // The installed program must not lean on the build tree that happens to be on this machine.
  EXPECT_EQ(runPath(program, log), "$ORIGIN/../lib/kalvex-os");
  EXPECT_EQ(readFile(program).find(KALVEX_BINARY_DIR), std::string::npos);

  testing::TempDir home;
  testing::ServiceProcess service(home.path(), "dbMode=LOCAL\n", program);
  const auto port = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << service.output();
  testing::createAndListCodeAsset(*port);
}

}  // namespace
}  // namespace kalvex::service
