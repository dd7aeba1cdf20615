#include "service/logger.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <future>

#include <fstream>
#include <sstream>

#include "service/temp_dir.h"
#include "service/read_file.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;

std::time_t localTime(int year, int month, int day, int hour = 12) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using testing::readFile;

class LoggerTest : public ::testing::Test {
 protected:
  LoggerTest() {
    reporter.init("http://k@127.0.0.1:1/1", makeCurlCrashTransport());
  }
  std::vector<std::string> breadcrumbs() const {
    std::vector<std::string> out;
    const Json event = reporter.buildEvent("id", "t", "m", "");
    for (const auto& crumb : event.at("breadcrumbs").at("values")) {
      out.push_back(crumb.at("message").get<std::string>());
    }
    return out;
  }

  testing::TempDir support;
  CrashReporter reporter;
};

// Colour codes go only to a console that is a terminal (forced here); the breadcrumbs and the
// log file get the same lines without them.
TEST_F(LoggerTest, LevelLabelsOnAllThreeOutputs) {
  std::time_t day = localTime(2026, 2, 1, 23);
  // The support directory is found only once every event below is logged, so they all wait for
  // the first writer.
  std::promise<void> found;
  std::shared_future<void> directoryFound = found.get_future().share();
  Logger log({[&] {
                directoryFound.wait();
                return support.path();
              },
              &reporter, [&] { return day; }, true});
  ::testing::internal::CaptureStdout();
  log.verbose("v");
  log.debug("d");
  log.info("i");
  log.warning("w");
  log.error("m", std::runtime_error("x"));
  log.wtf("f");
  log.logJson(LogLevel::debug, Json{{"a", 1}, {"b", Json::array({1, 2})}});
  found.set_value();
  log.fileOutput().waitIdle();
  const std::string console = ::testing::internal::GetCapturedStdout();

  const std::vector<std::string> coloured{
      "\x1b[38;5;244m[V]\x1b[0m  v",
      "[D]  d",
      "\x1b[38;5;12m[I]\x1b[0m  i",
      "\x1b[38;5;208m[W]\x1b[0m  w",
      "\x1b[38;5;196m[E]\x1b[0m  m  ERROR: x",
      "\x1b[38;5;199m[WTF]\x1b[0m  f",
      "[D]  {\"a\":1,\"b\":[1,2]}",
  };
  const std::vector<std::string> plain{
      "[V]  v", "[D]  d", "[I]  i", "[W]  w", "[E]  m  ERROR: x", "[WTF]  f", "[D]  {\"a\":1,\"b\":[1,2]}",
  };
  auto consoleLines = linesOf(console);
  // The writer's own line may land on the console anywhere after the first event.
  std::erase_if(consoleLines, [](const std::string& l) { return l.find("Logging to file") != l.npos; });
  EXPECT_EQ(consoleLines, coloured);
  auto crumbs = breadcrumbs();
  std::erase_if(crumbs, [](const std::string& l) { return l.find("Logging to file") != l.npos; });
  EXPECT_EQ(crumbs, plain);

  // Named by the day of the first write; after midnight the same file goes on.
  const fs::path file = support.path() / "logs" / "log-02012026.txt";
  ASSERT_EQ(log.fileOutput().file(), file);
  day = localTime(2026, 2, 2, 1);
  log.info("after midnight");
  log.fileOutput().waitIdle();
  auto fileLines = linesOf(readFile(file));
  ASSERT_EQ(fileLines.size(), plain.size() + 2);
  // Events logged before the file was chosen come first, then the writer's own line.
  EXPECT_EQ(std::vector<std::string>(fileLines.begin(), fileLines.begin() + 7), plain);
  EXPECT_EQ(fileLines[7], "[D]  Logging to file: " + file.string());
  EXPECT_EQ(fileLines[8], "[I]  after midnight");
  EXPECT_FALSE(fs::exists(support.path() / "logs" / "log-02022026.txt"));
}

// Standard output sent to a file: no colour codes, and each line is in the file as soon as it
// is logged (read here through the file itself, without flushing standard output first).
TEST_F(LoggerTest, ConsoleThatIsAFileGetsPlainLinesAtOnce) {
  Logger log({[&] { return support.path(); }, &reporter});
  const fs::path captured = support.path() / "stdout.txt";
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDOUT_FILENO);
  close(file);
  log.info("Successfully Running Server at http://localhost:1");
  const std::string console = readFile(captured);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  log.fileOutput().waitIdle();
  // (The writer's "Logging to file" line may be there too.)
  EXPECT_NE(console.find("[I]  Successfully Running Server at http://localhost:1\n"), std::string::npos) << console;
  EXPECT_EQ(console.find('\x1b'), std::string::npos) << console;
}

TEST_F(LoggerTest, FileNameByDate) {
  EXPECT_EQ(FileOutput::timestamp(localTime(2026, 3, 2)), "03022026");
  EXPECT_EQ(FileOutput::timestamp(localTime(1999, 12, 31, 23)), "12311999");
}

TEST_F(LoggerTest, AppendsToAnExistingFile) {
  const std::time_t day = localTime(2026, 5, 6);
  fs::create_directories(support.path() / "logs");
  std::ofstream(support.path() / "logs" / "log-05062026.txt") << "earlier\n";
  Logger log({[&] { return support.path(); }, &reporter, [=] { return day; }});
  ::testing::internal::CaptureStdout();
  log.debug("now");
  log.fileOutput().waitIdle();
  ::testing::internal::GetCapturedStdout();
  const auto lines = linesOf(readFile(support.path() / "logs" / "log-05062026.txt"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier");
  EXPECT_EQ(lines[1], "[D]  now");
}

TEST_F(LoggerTest, NoSupportDirectoryLeavesOtherOutputsWorking) {
  Logger log({[]() -> fs::path { throw std::runtime_error("no support directory"); }, &reporter});
  ::testing::internal::CaptureStdout();
  log.info("still on the console");
  log.fileOutput().waitIdle();
  log.info("again");
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("still on the console"), std::string::npos);
  EXPECT_NE(console.find("again"), std::string::npos);
  EXPECT_FALSE(log.fileOutput().file());
  EXPECT_EQ(breadcrumbs().size(), 2u);
}

}  // namespace
}  // namespace kalvex::service
