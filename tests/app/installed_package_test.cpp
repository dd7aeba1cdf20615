// The Debian package of `make package`, unpacked into a scratch root as dpkg would install it,
// runs with a fresh home: it finds its models, build information and native libraries in the
// unpacked tree, never in the build tree or the working directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// The lines `ninja -t <tool...>` prints for the build tree.
std::vector<std::string> ninjaLines(const std::vector<std::string>& tool) {
  std::vector<std::string> argv{KALVEX_NINJA, "-C", KALVEX_BINARY_DIR, "-t"};
  argv.insert(argv.end(), tool.begin(), tool.end());
  const auto result = kalvex::testing::runTool(argv, std::chrono::seconds(120));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::vector<std::string> lines;
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ninja: ", 0) != 0) lines.push_back(line);
  }
  return lines;
}

// The quoted paths inside the build tree that the install scripts' `file(INSTALL ...)` calls copy,
// following the scripts each includes; a folder's path ends in "/".
std::vector<std::string> installedFromBuildTree(const fs::path& script) {
  const std::string text = readFile(script);
  const std::string tree = std::string(KALVEX_BINARY_DIR) + "/";
  std::vector<std::string> found;
  const auto quotedAfter = [&](size_t at, const auto& each) {
    // Quoted texts are stepped over whole: the first ")" outside them ends the call.
    for (; at < text.size() && text[at] != ')'; ++at) {
      if (text[at] != '"') continue;
      const size_t end = text.find('"', at + 1);
      if (end == std::string::npos) return;
      each(text.substr(at + 1, end - at - 1));
      at = end;
    }
  };
  for (size_t at = text.find("file(INSTALL"); at != std::string::npos; at = text.find("file(INSTALL", at + 1)) {
    quotedAfter(at, [&](const std::string& path) {
      if (path.rfind(tree, 0) == 0) found.push_back(path);
    });
  }
  for (size_t at = text.find("include(\""); at != std::string::npos; at = text.find("include(\"", at + 1)) {
    quotedAfter(at, [&](const std::string& path) {
      for (auto& more : installedFromBuildTree(path)) found.push_back(std::move(more));
    });
  }
  return found;
}

// `cmake --install` right after `make run`, which builds only the executable's target: every file
// the install takes from the build tree is either laid out when the build is configured or made
// by a step of that target's build. Read from the build graph, so no second build is needed.
TEST(InstallRules, EveryBuiltFileTheInstallTakesIsMadeByTheExecutablesBuild) {
  if (std::string(KALVEX_NINJA).empty()) GTEST_SKIP() << "the build tree was not made by ninja";
  const fs::path tree = KALVEX_BINARY_DIR;
  // Every file a build step makes, by its full path, with the name ninja knows it by.
  std::map<std::string, std::string> made;
  for (const auto& line : ninjaLines({"targets", "all"})) {
    const std::string name = line.substr(0, line.rfind(": "));
    made.emplace(fs::path(name).is_absolute() ? name : (tree / name).string(), name);
  }
  const auto steps = ninjaLines({"commands", "kalvex-os"});
  const std::set<std::string> executableSteps(steps.begin(), steps.end());

  const auto installed = installedFromBuildTree(tree / "cmake_install.cmake");
  std::set<std::string> checked;
  for (const auto& path : installed) {
    std::vector<std::string> files{path};
    if (path.back() == '/') {
      files.clear();
      for (const auto& [full, name] : made) {
        if (full.rfind(path, 0) == 0) files.push_back(full);
      }
    }
    for (const auto& file : files) {
      SCOPED_TRACE(file);
      const auto step = made.find(file);
      if (step == made.end()) {
        EXPECT_TRUE(fs::exists(file)) << "neither made by a build step nor laid out at configuration";
        continue;
      }
      const auto last = ninjaLines({"commands", "-s", step->second});
      ASSERT_FALSE(last.empty());
      EXPECT_TRUE(executableSteps.count(last.back())) << "made by a step the executable's build does not run: "
                                                      << last.back();
      checked.insert(file);
    }
  }
  // The check saw the files a partial install lacked.
  for (const char* file : {"packaging/changelog.gz", "packaging/kalvex-os.1.gz", "app/kalvex-os"}) {
    EXPECT_TRUE(checked.count((tree / file).string())) << file;
  }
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
