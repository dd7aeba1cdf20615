// The command line of the real executable: `--help` and `--version` (`-h`, `-V`) answered on
// standard output with exit 0, a usage error on standard error with exit 2, both before anything
// is started, locked or handed over; links and plain arguments handed to a running service.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/files_under.h"
#include "app/service_process.h"
#include "service/read_file.h"
#include "service/single_instance.h"
#include "service/temp_dir.h"
#include "support/child_process.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::filesUnder;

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

// A home whose only folder is a private runtime folder, as a session has.
fs::path freshHome(const testing::TempDir& scratch) {
  const fs::path home = scratch.path() / "fresh";
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  return home;
}

// --help and --version answer on standard output; a mistyped option is refused on standard error
// before anything happens: without the refusal it would be taken for a link, start the whole
// service or be handed to the running one.
TEST(Usage, OptionsAreAnsweredAndUsageErrorsRefusedWithoutStartingAnything) {
  const std::string usage = "Usage: kalvex-os [--env-file FILE] [--] [LINK...]\n";
  const std::string version = "kalvex-os " KALVEX_VERSION "\n";
  const std::string seeHelp = "; see 'kalvex-os --help'\n";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string outBegins;  // empty: nothing on standard output
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, version, ""},
      {{"-V"}, 0, version, ""},
      // Among the other options too, even naming a settings file that is not there.
      {{"--env-file", "/nonexistent/settings.env", "--help"}, 0, usage, ""},
      {{"--env-file=/nonexistent/settings.env", "-V"}, 0, version, ""},
      {{"--version", "kalvex://open?user=u&asset=a&share=s"}, 0, version, ""},
      {{"--verbose"}, 2, "", "kalvex-os: unknown option '--verbose'" + seeHelp},
      {{"-x", "kalvex://open?launch"}, 2, "", "kalvex-os: unknown option '-x'" + seeHelp},
      // Refused wherever it stands among the options, and before --help is answered.
      {{"--help", "--bogus"}, 2, "", "kalvex-os: unknown option '--bogus'" + seeHelp},
      {{"-hV"}, 2, "", "kalvex-os: unknown option '-hV'" + seeHelp},
      // Named as typed, without its control characters reaching the terminal.
      {{"-\x1b[2J"}, 2, "", "kalvex-os: unknown option '-\\x1b[2J'" + seeHelp},
      {{"--env-file"}, 2, "", "kalvex-os: option '--env-file' needs a file" + seeHelp},
      {{"--env-file="}, 2, "", "kalvex-os: option '--env-file' needs a file" + seeHelp},
      {{"--env-file", ""}, 2, "", "kalvex-os: option '--env-file' needs a file" + seeHelp},
      // A later bare one is not answered by the earlier file.
      {{"--env-file", "/nonexistent/settings.env", "--env-file"}, 2, "", "kalvex-os: option '--env-file' needs a file" + seeHelp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(argumentListText(c.arguments));
    testing::TempDir scratch;
    const fs::path home = freshHome(scratch);
    const Answer answer = run(home, c.arguments);
    EXPECT_EQ(answer.exitCode, c.exitCode) << answer.out << answer.err;
    EXPECT_TRUE(answer.out.starts_with(c.outBegins)) << answer.out;
    EXPECT_EQ(answer.out.empty(), c.outBegins.empty()) << answer.out;
    EXPECT_EQ(answer.err, c.err);
    // Nothing was made: no store, no log, no settings, no lock, no instance socket.
    EXPECT_EQ(filesUnder(home), std::set<std::string>{"run"});
  }
}

// "--env-file=FILE" names the settings file as "--env-file FILE" does: a file that is not there
// stops the start with its name, instead of a start on the usual settings.
TEST(Usage, AnEnvFileGivenWithAnEqualsSignIsTheOneRead) {
  testing::TempDir scratch;
  const fs::path home = freshHome(scratch);
  const std::string missing = (scratch.path() / "missing.env").string();
  const Answer answer = run(home, {"--env-file=" + missing});
  EXPECT_EQ(answer.exitCode, 1) << answer.out << answer.err;
  EXPECT_NE(answer.err.find("Unable to load env file: Cannot read the environment file " + missing), std::string::npos)
      << answer.err;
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

// Beside a running service, the options are answered by the new process itself and only a
// start with links or other arguments hands them over.
TEST(Usage, BesideARunningServiceOnlyLinksAndArgumentsAreHandedOver) {
  testing::TempDir scratch;
  const fs::path home = scratch.path() / "home-of-both";
  testing::ServiceProcess service(home, "dbMode=LOCAL\n");
  ASSERT_TRUE(service.waitFor(R"(Serving data on port (\d+))")) << service.output();
  const std::string env = (home / "service.env").string();
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    bool handedOver;
  };
  // Those handed over last: once the last is shown, an earlier hand-over would have been too.
  const Case cases[] = {
      {{"--help"}, 0, false},
      {{"-h"}, 0, false},
      {{"--version"}, 0, false},
      {{"-V"}, 0, false},
      {{"--verbose"}, 2, false},
      {{"--env-file"}, 2, false},
      {{"--bogus", "kalvex://open?launch"}, 2, false},
      {{"--", "-h"}, 0, true},
      {{"kalvex://open?launch", "--verbose"}, 0, true},
      {{"--env-file=" + env, "kalvex://open?launch"}, 0, true},
  };
  const auto shown = [](const Case& c) {
    return "Arguments passed along from second instance: " + argumentListText(c.arguments) + "\n";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(argumentListText(c.arguments));
    const Answer answer = run(home, c.arguments);
    EXPECT_EQ(answer.exitCode, c.exitCode) << answer.out << answer.err;
    EXPECT_EQ(answer.out.find("already running") != std::string::npos, c.handedOver) << answer.out;
  }
  ASSERT_TRUE(service.waitFor(testing::regexEscaped(shown(cases[std::size(cases) - 1])), 10s)) << service.output();
  const std::string output = service.output();
  for (const auto& c : cases) {
    EXPECT_EQ(output.find(shown(c)) != std::string::npos, c.handedOver) << argumentListText(c.arguments) << "\n" << output;
  }
}

}  // namespace
}  // namespace kalvex::service
