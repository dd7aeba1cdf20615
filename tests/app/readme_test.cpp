// The README's "First requests", run as written against a fresh start of the real program: each
// command of the section, taken from README.md itself, and the shortened answer shown below it.
// A README that drifts from the program fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

// The commands of a README section (code lines that start with one of `programs`), each with the
// code lines that follow it up to the next command or the end of its code block.
std::vector<Example> examplesOf(const std::string& readme, const std::string& section,
                                const std::vector<std::string>& programs) {
  const size_t start = readme.find("\n## " + section + "\n");
  if (start == std::string::npos) return {};
  const size_t end = readme.find("\n## ", start + 1);
  std::istringstream lines(readme.substr(start, end - start));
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
    // stream's client ends when its input does, once it has had time to show the first message.
    std::string script = example.command;
    if (script.starts_with("python3")) script = "sleep 3 | " + script;
    const auto run = kalvex::testing::runTool(
        {"env", "PATH=/usr/bin:/bin", "PORT=" + *port, "sh", "-c", script}, 60s);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const auto& line : example.answer) {
      EXPECT_TRUE(matchesShortened(run.output, withPort(line, *port))) << "shown: " << line << "\nanswered: " << run.output;
    }
  }
}

TEST(Readme, ShortenedAnswersAreMatchedPieceByPieceInOrder) {
  EXPECT_TRUE(matchesShortened(R"({"id":"abc","name":"n","x":1})", R"({"id":"…","name":"…"…})"));
  EXPECT_TRUE(matchesShortened("exact", "exact"));
  EXPECT_FALSE(matchesShortened(R"({"name":"n","id":"abc"})", R"({"id":"…","name":"…"…})"));
  EXPECT_FALSE(matchesShortened("exact", "exactly"));
}

}  // namespace
}  // namespace kalvex::service
