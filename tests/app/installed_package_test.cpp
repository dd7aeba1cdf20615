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
#include "support/debian_package.h"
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

bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A first start from the unpacked package, as from the application menu: a fresh home, no
// settings file of the user's, no settings in the environment. The installed defaults serve it.
TEST(InstalledPackage, RunsFromTheUnpackedPackageWithAFreshHomeAndNoSettings) {
  if (!have("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
  testing::TempDir scratch;
  const auto package = kalvex::testing::makeAndUnpackPackage(KALVEX_CPACK, KALVEX_BINARY_DIR, scratch.path());
  ASSERT_EQ(package.error, "");
  const fs::path log = scratch.path() / "log.txt";
  const fs::path& root = package.root;

  // Dependencies come from what the programs link, plus the OCR language data.
  ASSERT_TRUE(run("dpkg-deb -f '" + package.deb.string() + "' Depends", log));
  const std::string depends = readFile(log);
  for (const char* name : {"libtesseract", "libsqlite3", "libcurl", "libtree-sitter", "tesseract-ocr-eng"}) {
    EXPECT_NE(depends.find(name), std::string::npos) << name << " not in " << depends;
  }
  // No maintainer scripts: the private libraries are found by RUNPATH, not by ldconfig.
  ASSERT_TRUE(run("dpkg-deb -I '" + package.deb.string() + "'", log));
  EXPECT_EQ(readFile(log).find("postinst"), std::string::npos) << readFile(log);

  const fs::path program = package.program();
  for (const fs::path& file :
       {program, root / "usr/lib/kalvex-os/libOCR.so", root / "usr/lib/kalvex-os/libtree_sitter.so",
        root / "usr/lib/kalvex-os/libtensorflowlite_c-linux.so", root / "usr/share/kalvex-os/assets/deployment.json",
        root / "usr/share/kalvex-os/assets/lang_classifier.tflite", root / "usr/share/kalvex-os/defaults.env",
        root / "usr/share/applications/com.kalvex.os.desktop", root / "usr/share/doc/kalvex-os/copyright",
        root / "usr/share/doc/kalvex-os/changelog.gz", root / "usr/share/doc/kalvex-os/env.example",
        root / "usr/share/man/man1/kalvex-os.1.gz", root / "usr/share/icons/hicolor/scalable/apps/kalvex-os.svg"}) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  // The example is for users: no developer menu and no loopback probe target switched on.
  const std::string example = readFile(root / "usr/share/doc/kalvex-os/env.example");
  EXPECT_EQ(example.find("\nDEVELOPER_MENU=true"), std::string::npos) << example;
  EXPECT_EQ(example.find("\nconnectivityProbes=127."), std::string::npos) << example;
  // The desktop entry names the themed icon and the window's class.
  const std::string entry = readFile(root / "usr/share/applications/com.kalvex.os.desktop");
  EXPECT_NE(entry.find("\nIcon=kalvex-os\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nStartupWMClass=kalvex-os\n"), std::string::npos) << entry;

  // The installed program must not lean on the build tree that happens to be on this machine.
  EXPECT_EQ(runPath(program, log), "$ORIGIN/../lib/kalvex-os");
  EXPECT_EQ(readFile(program).find(KALVEX_BINARY_DIR), std::string::npos);

  testing::TempDir home;
  testing::ServiceProcess service(home.path(), std::nullopt, program);
  const auto port = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << service.output();
  testing::createAndListCodeAsset(*port);
  EXPECT_EQ(service.output().find("Unable to load env file"), std::string::npos) << service.output();
}

// What a Debian maintainer would have to fix shows as a lintian error or warning; there is none.
TEST(InstalledPackage, LintianFindsNoErrorOrWarning) {
  if (!have("lintian")) GTEST_SKIP() << "lintian is not installed";
  testing::TempDir scratch;
  const auto package = kalvex::testing::makeAndUnpackPackage(KALVEX_CPACK, KALVEX_BINARY_DIR, scratch.path());
  ASSERT_EQ(package.error, "");
  const auto checked = kalvex::testing::runTool({"lintian", "--no-cfg", "--fail-on", "error,warning", package.deb.string()},
                                                std::chrono::seconds(240));
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
  for (const char* tag : {"E: ", "W: "}) EXPECT_EQ(checked.output.find(tag), std::string::npos) << checked.output;
}

}  // namespace
}  // namespace kalvex::service
