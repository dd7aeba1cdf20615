// Finding and starting the companion application: the answer of xdg-mime read with care, and a
// real desktop entry registered for the scheme in temporary XDG folders, started by GIO.
#include "host/companion_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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

// Waits up to five seconds for `file` to appear.
bool appears(const fs::path& file) {
  for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
  return fs::exists(file);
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
  ASSERT_TRUE(appears(marker));
  std::this_thread::sleep_for(50ms);
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "0:");
}

}  // namespace
}  // namespace kalvex::host
