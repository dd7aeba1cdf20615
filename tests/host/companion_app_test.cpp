// Finding and starting the companion application: the answer of xdg-mime read with care, and a
// real desktop entry registered for the scheme in temporary XDG folders, started by GIO.
#include "host/companion_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "service/temp_dir.h"

namespace kalvex::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using service::testing::TempDir;

TEST(CompanionApp, OnlyAPlainDesktopEntryNameCounts) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> table{
      {"kfd.desktop\n", "kfd.desktop"},
      {"  com.kalvex.kfd.desktop \n", "com.kalvex.kfd.desktop"},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {std::nullopt, std::nullopt},  // xdg-mime missing, failed or too slow
      {"../evil.desktop", std::nullopt},
      {"/usr/share/applications/kfd.desktop", std::nullopt},
      {"kfd.desktop; rm -rf ~", std::nullopt},
      {"-kfd.desktop", std::nullopt},
      {"kfd", std::nullopt}};
  for (const auto& [answer, expected] : table) {
    std::vector<std::string> asked;
    CompanionApp app([&](const std::vector<std::string>& argv, std::chrono::milliseconds deadline) {
      asked = argv;
      EXPECT_EQ(deadline, CompanionApp::kQueryDeadline);
      return answer;
    });
    EXPECT_EQ(app.find(), expected) << answer.value_or("(nothing)");
    EXPECT_EQ(asked, (std::vector<std::string>{"xdg-mime", "query", "default",
                                               "x-scheme-handler/kalvex-for-developers"}));
  }
}

TEST(CompanionApp, MissingOrUnstartableCompanionSaysFailureToLaunch) {
  for (const bool found : {false, true}) {
    std::vector<std::string> launched;
    CompanionApp app([&](const auto&, auto) { return found ? std::optional<std::string>("kfd.desktop") : std::nullopt; },
                     [&](const std::string& id) {
                       launched.push_back(id);
                       return false;
                     });
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(app.launch());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failure to Launch\n");
    EXPECT_EQ(launched.size(), found ? 1u : 0u);
  }
}

TEST(CompanionApp, CommandsAreBoundedByTheirDeadline) {
  EXPECT_EQ(runCommand({"echo", "kfd.desktop"}, 5s), "kfd.desktop\n");
  EXPECT_EQ(runCommand({"false"}, 5s), std::nullopt);
  EXPECT_EQ(runCommand({"no-such-program-kalvex"}, 5s), std::nullopt);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(runCommand({"sleep", "30"}, 200ms), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// The first line of `file` once it has been written whole (the shell makes the file before it
// writes to it, and a loaded machine can pause it between the two); a hang guard of 30 s.
std::optional<std::string> firstLine(const fs::path& file) {
  for (int i = 0; i < 3000; ++i) {
    std::ifstream in(file);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    if (const size_t end = text.find('\n'); end != std::string::npos) return text.substr(0, end);
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

TEST(CompanionApp, StartsTheApplicationRegisteredForTheSchemeWithoutALink) {
  TempDir home;
  const fs::path config = home.path() / "config";
  const fs::path data = home.path() / "data";
  fs::create_directories(config);
  fs::create_directories(data / "applications");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_DATA_DIRS", (home.path() / "none").c_str(), 1);
  unsetenv("XDG_CURRENT_DESKTOP");

  CompanionApp app;
  EXPECT_EQ(app.find(), std::nullopt) << "nothing registered yet";

  // The companion writes its arguments to a file: it must be started with none.
  const fs::path marker = home.path() / "started";
  const fs::path program = home.path() / "kfd";
  std::ofstream(program) << "#!/bin/sh\necho \"$#:$*\" > " << marker.string() << "\n";
  fs::permissions(program, fs::perms::owner_all);
  std::ofstream(data / "applications" / "kalvex-for-developers.desktop")
      << "[Desktop Entry]\nType=Application\nName=Kalvex for Developers\n"
      << "Exec=" << program.string() << " %u\n"
      << "MimeType=x-scheme-handler/kalvex-for-developers;\n";
  ASSERT_TRUE(runCommand({"xdg-mime", "default", "kalvex-for-developers.desktop",
                          "x-scheme-handler/kalvex-for-developers"},
                         10s));
  EXPECT_EQ(app.find(), "kalvex-for-developers.desktop");
  EXPECT_TRUE(app.launch());
  const auto line = firstLine(marker);
  ASSERT_TRUE(line) << "the companion did not start";
  EXPECT_EQ(*line, "0:");
}

}  // namespace
}  // namespace kalvex::host
