// `kalvex-os --help` and `--version` of the real executable: answered on standard output with
// exit 0, before anything is started, locked or handed over.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/service_process.h"
#include "service/read_file.h"
#include "service/temp_dir.h"
#include "support/child_process.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Everything under `root`, as paths relative to it.
std::set<std::string> filesUnder(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) out.insert(fs::relative(entry.path(), root).string());
  return out;
}

struct Answer {
  std::optional<int> exitCode;
  std::string out;
  std::string err;
};

// The program run with `arguments` in a fresh home whose XDG folders are all inside `home`,
// its standard output and error kept apart.
Answer run(const fs::path& home, const std::vector<std::string>& arguments) {
  const fs::path out = home.parent_path() / "stdout.txt";
  const fs::path err = home.parent_path() / "stderr.txt";
  std::vector<std::string> argv{"env",
                                "HOME=" + (home / "home").string(),
                                "XDG_CONFIG_HOME=" + (home / "config").string(),
                                "XDG_DATA_HOME=" + (home / "share").string(),
                                "XDG_DOCUMENTS_DIR=" + (home / "docs").string(),
                                "XDG_RUNTIME_DIR=" + (home / "run").string(),
                                "DISPLAY=",
                                "WAYLAND_DISPLAY=",
                                "sh",
                                "-c",
                                "exec \"$0\" \"$@\" >'" + out.string() + "' 2>'" + err.string() + "'",
                                KALVEX_OS_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Answer answer;
  answer.exitCode = kalvex::testing::runTool(argv, 10s).exitCode;
  answer.out = testing::readFile(out);
  answer.err = testing::readFile(err);
  return answer;
}

TEST(Usage, HelpAndVersionAnswerOnStandardOutputAndStartNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string begins;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: kalvex-os [--env-file FILE] [--] [LINK...]\n"},
      {{"--version"}, "kalvex-os " KALVEX_VERSION "\n"},
      // Among the other options too, even naming a settings file that is not there.
      {{"--env-file", "/nonexistent/settings.env", "--help"}, "Usage: kalvex-os"},
      {{"--version", "kalvex://open?user=u&asset=a&share=s"}, "kalvex-os " KALVEX_VERSION "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    testing::TempDir scratch;
    const fs::path home = scratch.path() / "fresh";
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const Answer answer = run(home, c.arguments);
    EXPECT_EQ(answer.exitCode, 0) << answer.out << answer.err;
    EXPECT_TRUE(answer.out.starts_with(c.begins)) << answer.out;
    EXPECT_EQ(answer.err, "");
    // Nothing was made: no store, no log, no settings, no lock, no instance socket.
    EXPECT_EQ(filesUnder(home), std::set<std::string>{"run"});
  }
}

// The usage names the options, where settings, data and logs are, and the manual page.
TEST(Usage, HelpSaysWhereEverythingIs) {
  testing::TempDir scratch;
  const Answer help = run(scratch.path() / "fresh", {"--help"});
  for (const char* part : {"--env-file FILE", "--version", "~/.config/Kalvex/.env", "defaults.env",
                           "~/Documents/com.kalvex.os/production/Kalvex/",
                           "~/.local/share/com.kalvex.os/production/logs/", "kalvex-os(1)"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
  }
}

// Beside a running service, --help and --version are answered by the new process itself: the
// running one is handed nothing.
TEST(Usage, HelpBesideARunningServiceHandsNothingOver) {
  testing::TempDir scratch;
  const fs::path home = scratch.path() / "home-of-both";
  testing::ServiceProcess service(home, "dbMode=LOCAL\n");
  ASSERT_TRUE(service.waitFor(R"(Serving data on port (\d+))")) << service.output();
  for (const char* option : {"--help", "--version"}) {
    const Answer answer = run(home, {option});
    EXPECT_EQ(answer.exitCode, 0) << option;
    EXPECT_EQ(answer.out.find("already running"), std::string::npos) << answer.out;
  }
  // A start that does hand over, for comparison: the running service says so.
  testing::ServiceProcess later(home, "dbMode=LOCAL\n");
  ASSERT_EQ(later.waitExit(20s), 0) << later.output();
  ASSERT_TRUE(service.waitFor("Arguments passed along from second instance"));
  EXPECT_EQ(service.output().find("--help"), std::string::npos) << service.output();
  EXPECT_EQ(service.output().find("--version"), std::string::npos) << service.output();
}

}  // namespace
}  // namespace kalvex::service
