// The README's "First requests", run as written against a fresh start of the real program: each
// command of the section, taken from README.md itself, and the shortened answer shown below it;
// and its removal commands, run in scratch homes. A README that drifts from the program fails here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/files_under.h"
#include "app/service_process.h"
#include "service/read_file.h"
#include "service/temp_dir.h"
#include "support/child_process.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The port the README's examples name.
const std::string kReadmePort = "5323";

struct Example {
  std::string command;
  std::vector<std::string> answer;  // the lines shown below it, "…" where something is left out
};

// The text of a README section, up to the next one; empty when there is none.
std::string sectionOf(const std::string& readme, const std::string& section) {
  const size_t start = readme.find("\n## " + section + "\n");
  if (start == std::string::npos) return {};
  const size_t end = readme.find("\n## ", start + 1);
  return readme.substr(start, end - start);
}

// The commands of a README section (code lines that start with one of `programs`), each with the
// code lines that follow it up to the next command or the end of its code block.
std::vector<Example> examplesOf(const std::string& readme, const std::string& section,
                                const std::vector<std::string>& programs) {
  std::istringstream lines(sectionOf(readme, section));
  std::vector<Example> examples;
  bool inAnswer = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;  // a blank line does not end a code block
    if (!line.starts_with("    ")) {
      inAnswer = false;
      continue;
    }
    const std::string code = line.substr(4);
    bool command = false;
    for (const auto& program : programs) command = command || code.starts_with(program + " ");
    if (command) {
      examples.push_back({code, {}});
      inAnswer = true;
    } else if (inAnswer) {
      examples.back().answer.push_back(code);
    }
  }
  return examples;
}

// Whether `actual` holds the pieces of the shortened `shown` (split at "…") in their order.
bool matchesShortened(const std::string& actual, const std::string& shown) {
  size_t at = 0;
  size_t from = 0;
  while (from <= shown.size()) {
    size_t cut = shown.find("…", from);
    if (cut == std::string::npos) cut = shown.size();
    const std::string piece = shown.substr(from, cut - from);
    const size_t found = actual.find(piece, at);
    if (found == std::string::npos) return false;
    at = found + piece.size();
    from = cut + std::string("…").size();
  }
  return true;
}

std::string withPort(std::string text, const std::string& port) {
  for (size_t at = text.find(kReadmePort); at != std::string::npos; at = text.find(kReadmePort, at + port.size())) {
    text.replace(at, kReadmePort.size(), port);
  }
  return text;
}

TEST(Readme, FirstRequestsRunAsWrittenAgainstAFreshStart) {
  const std::string readme = testing::readFile(fs::path(KALVEX_SOURCE_DIR) / "README.md");
  const auto examples = examplesOf(readme, "First requests", {"curl", "python3"});
  ASSERT_EQ(examples.size(), 4u) << "register, create, list, stream";

  testing::TempDir home;
  testing::ServiceProcess service(home.path(), std::nullopt);
  const auto port = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << service.output();

  for (const auto& example : examples) {
    SCOPED_TRACE(example.command);
    ASSERT_FALSE(example.answer.empty()) << "the README shows no answer";
    // As on a plain Debian machine: the system's own programs, the port of this start. The
    // stream's client ends when its input does: that stays open until the client has shown a
    // message in the output (fd 3 here), however slowly a loaded machine starts it; a hang guard
    // of 45 s within the run's 60.
    std::string script = example.command;
    if (script.starts_with("python3")) {
      script = "exec 3>&1; i=0; while [ $i -lt 450 ] && ! grep -qF '< ' /proc/self/fd/3; do sleep 0.1; i=$((i+1)); "
               "done | " + script;
    }
    const auto run = kalvex::testing::runTool(
        {"env", "PATH=/usr/bin:/bin", "PORT=" + *port, "sh", "-c", script}, 60s);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const auto& line : example.answer) {
      EXPECT_TRUE(matchesShortened(run.output, withPort(line, *port))) << "shown: " << line << "\nanswered: " << run.output;
    }
  }
}

// The shell commands of the README's "Uninstalling" but the package manager's, each line that
// ends in "\\" joined to the next. The folders outside the user's own, /tmp/kalvex-os-<uid> and
// the temporary folder's com.kalvex.os, are moved into `scratch`, so that no other service's
// folder goes.
std::vector<std::string> removalCommands(const fs::path& scratch) {
  const std::string section = sectionOf(testing::readFile(fs::path(KALVEX_SOURCE_DIR) / "README.md"), "Uninstalling");
  std::istringstream lines(section);
  std::vector<std::string> commands;
  std::string command;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("    ")) continue;
    command += line.substr(4);
    if (command.ends_with("\\")) {
      command.back() = ' ';
      continue;
    }
    if (!command.starts_with("sudo ")) commands.push_back(command);
    command.clear();
  }
  for (const auto& [shared, moved] : {std::pair{std::string("/tmp/kalvex-os-"), (scratch / "tmp/kalvex-os-").string()},
                                      std::pair{std::string("${TMPDIR:-/tmp}"), (scratch / "tmp").string()}}) {
    for (auto& each : commands) {
      for (size_t at = each.find(shared); at != std::string::npos; at = each.find(shared, at + moved.size())) {
        each.replace(at, shared.size(), moved);
      }
    }
  }
  return commands;
}

// Each removal command run by sh with only `variables` (and the system's PATH) set; the ones
// that did not exit 0, with their output.
std::string failedRemovals(const fs::path& scratch, const std::vector<std::string>& variables) {
  std::string failed;
  for (const auto& command : removalCommands(scratch)) {
    std::vector<std::string> argv{"env", "-i", "PATH=/usr/bin:/bin"};
    argv.insert(argv.end(), variables.begin(), variables.end());
    argv.insert(argv.end(), {"sh", "-c", command});
    const auto run = kalvex::testing::runTool(argv, 30s);
    if (run.exitCode != 0) failed += command + "\n  " + run.output + "\n";
  }
  return failed;
}

// The home folders of ServiceProcess, as the removal commands see them.
std::vector<std::string> serviceHome(const fs::path& home) {
  return {"HOME=" + (home / "home").string(),
          "XDG_CONFIG_HOME=" + (home / "config").string(),
          "XDG_DATA_HOME=" + (home / "share").string(),
          "XDG_DOCUMENTS_DIR=" + (home / "docs").string(),
          "XDG_RUNTIME_DIR=" + (home / "run").string()};
}

TEST(Readme, RemovalCommandsSucceedWhereNothingWasMade) {
  ASSERT_EQ(removalCommands("/scratch").size(), 2u) << "rm, secret-tool";
  // With the XDG folders named and with only HOME: the service never ran, nothing was made.
  testing::TempDir named;
  EXPECT_EQ(failedRemovals(named.path(), serviceHome(named.path())), "");
  testing::TempDir bare;
  fs::create_directories(bare.path() / "run");
  EXPECT_EQ(failedRemovals(bare.path(), {"HOME=" + bare.path().string(), "XDG_RUNTIME_DIR=" + (bare.path() / "run").string()}), "");
}

// After a start and a stop, and with a settings folder, a launch-on-login entry and a socket
// folder of a start without XDG_RUNTIME_DIR, the commands leave nothing of the service, and keep
// what is not its own.
TEST(Readme, RemovalCommandsLeaveNothingOfTheService) {
  testing::TempDir home;
  {
    testing::ServiceProcess service(home.path(), std::nullopt);
    ASSERT_TRUE(service.waitFor(R"(Serving data on port (\d+))")) << service.output();
    service.signal(SIGTERM);
    ASSERT_EQ(service.waitExit(), 0) << service.output();
  }
  fs::create_directories(home.path() / "config/Kalvex");
  std::ofstream(home.path() / "config/Kalvex/.env") << "dbMode=LOCAL\n";
  fs::create_directories(home.path() / "config/autostart");
  std::ofstream(home.path() / "config/autostart/com.kalvex.os.desktop") << "[Desktop Entry]\n";
  std::ofstream(home.path() / "config/autostart/other.desktop") << "[Desktop Entry]\n";
  fs::create_directories(home.path() / ("tmp/kalvex-os-" + std::to_string(::geteuid())));
  // The logs of a start without HOME or XDG_DATA_HOME.
  fs::create_directories(home.path() / "tmp/com.kalvex.os/production/logs");
  std::ofstream(home.path() / "tmp/com.kalvex.os/production/logs/log-01012026.txt") << "a line\n";
  ASSERT_TRUE(fs::exists(home.path() / "docs/com.kalvex.os"));
  ASSERT_TRUE(fs::exists(home.path() / "share/com.kalvex.os"));
  ASSERT_TRUE(fs::exists(home.path() / "run/kalvex-os"));

  EXPECT_EQ(failedRemovals(home.path(), serviceHome(home.path())), "");
  std::set<std::string> left = testing::filesUnder(home.path());
  std::erase_if(left, [](const std::string& path) { return path.starts_with("output-"); });  // the console's
  EXPECT_EQ(left,
            (std::set<std::string>{"home", "elsewhere", "run", "docs", "share", "config", "config/autostart",
                                   "config/autostart/other.desktop", "tmp"}));
}

TEST(Readme, ShortenedAnswersAreMatchedPieceByPieceInOrder) {
  EXPECT_TRUE(matchesShortened(R"({"id":"abc","name":"n","x":1})", R"({"id":"…","name":"…"…})"));
  EXPECT_TRUE(matchesShortened("exact", "exact"));
  EXPECT_FALSE(matchesShortened(R"({"name":"n","id":"abc"})", R"({"id":"…","name":"…"…})"));
  EXPECT_FALSE(matchesShortened("exact", "exactly"));
}

}  // namespace
}  // namespace kalvex::service
