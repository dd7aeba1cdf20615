// One service per user with the real executable: a later start hands its arguments to the
// running one and exits 0, and a link in the product's scheme opened through the desktop
// (xdg-open with the installed desktop entry, under temporary XDG directories) reaches it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/service_process.h"
#include "desktop_face/desktop_session.h"
#include "service/temp_dir.h"
#include "service/read_file.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each ServiceProcess here writes this text to home/service.env and passes it by --env-file. This
// is why the first instance's printed arguments start with that file. Since the text names no
// connectivityProbes, the loopback probe setting is appended too.
const std::string kEnv = "dbMode=LOCAL\n";
// This entry comes from the build tree. It is read and validated in place, and copied into the
// scratch applications folder for the xdg-open test.
const fs::path kDesktopEntry = fs::path(KALVEX_BINARY_DIR) / "share/applications/com.kalvex.os.desktop";

using service::testing::readFile;
using service::testing::regexEscaped;

// The service's lines about a link, in order, as a pattern. The host prints its own "Open
// Kalvex" line on another thread, so that line may fall between any two of them.
std::string serviceLines(const std::vector<std::string>& lines) {
  // For {"asset: a", "user: u"} the pattern is "asset: a\n(?:Open Kalvex: [^\n]*\n)?user: u\n".
  // The lines must follow one another, with at most one host line between each pair.
  std::string pattern;
  for (const auto& line : lines) {
    // The optional group goes only between lines, never before the first or after the last.
    if (!pattern.empty()) pattern += "(?:Open Kalvex: [^\\n]*\\n)?";
    // Escaping keeps any bracket, dot or question mark in a line literal.
    pattern += regexEscaped(line) + "\\n";
  }
  return pattern;
}

// Runs `command` with `variables` added to the environment and the rest as given; its exit code
// (128 + signal when killed), output in `log`.
int runWith(const std::vector<std::string>& command, const std::vector<std::pair<std::string, std::string>>& variables,
            const fs::path& log) {
  // The command's exit code is taken by polling, so a command that hangs is killed after 20 s
  // instead of blocking the test.
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : variables) setenv(name.c_str(), value.c_str(), 1);
    // These are unset after `variables` is applied. So the command sees no desktop session,
    // Wayland display or BROWSER from the test runner, even if `variables` names one of them.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY", "BROWSER"}) {
      unsetenv(name);
    }
    // "w" truncates, so each call replaces the log. Reading the log right after a call gives only
    // that command's output.
    freopen(log.c_str(), "w", stdout);
    dup2(fileno(stdout), 2);
    std::vector<char*> argv;
    for (const auto& item : command) argv.push_back(const_cast<char*>(item.c_str()));
    argv.push_back(nullptr);
    // execvp searches the PATH just set from `variables`. That is how a PATH with the scratch bin
    // folder first reaches xdg-open and the program it launches.
    execvp(argv[0], argv.data());
    // 127 is returned when the command could not be run at all.
    _exit(127);
  }
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  // A command killed at the deadline reports 128 + SIGKILL, that is 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SingleInstance, ASecondStartHandsItsArgumentsOverAndExitsZeroWithinTwoSeconds) {
  testing::TempDir home;
  // Both starts use one home, so they run with the same HOME and XDG directories, as two starts by
  // one user would.
  testing::ServiceProcess first(home.path(), kEnv);
  ASSERT_TRUE(first.waitFor(R"(Serving data on port (\d+))")) << first.output();
  const std::string env = (home.path() / "service.env").string();
  EXPECT_NE(first.output().find("Arguments passed into first instance: [--env-file, " + env + "]"), std::string::npos)
      << first.output();

  const auto start = std::chrono::steady_clock::now();
  // The space and the non-ASCII letter check that arguments arrive intact. The first instance
  // should print [--env-file, <env>, a, b c, zwölf].
  testing::ServiceProcess second(home.path(), kEnv, KALVEX_OS_BINARY, {"a", "b c", "zwölf"});
  // This yields nothing if the second start still runs after 2 s. Its destructor then kills it.
  const auto code = second.waitExit(2s);
  ASSERT_TRUE(code) << "the second start kept running:\n" << second.output();
  EXPECT_EQ(*code, 0) << second.output();
  // The clock started before the fork, so the 2 s covers the whole second start.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(second.output().find("Starting OS_Server"), std::string::npos) << second.output();
  EXPECT_EQ(second.output().find("Serving data on port"), std::string::npos) << second.output();

  // regexEscaped is needed because the brackets of the printed list are regex syntax.
  EXPECT_TRUE(first.waitFor(regexEscaped("Arguments passed along from second instance: [--env-file, " + env +
                                         ", a, b c, zwölf]"),
                            5s))
      << first.output();
}

TEST(SingleInstance, LinksHandedOverAreReadByTheHostAndBadOnesNeverStopTheService) {
  testing::TempDir home;
  testing::ServiceProcess first(home.path(), kEnv);
  const auto port = first.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << first.output();

  // Option reading stops at the link: "--env-file" after it is an argument, not an option.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"kalvex://open?user=u&user=v&asset=a&share=s"},
        std::vector<std::string>{"kalvex://open?user=u\x1b[2J&asset=a&share=s"},
        std::vector<std::string>{"kalvex://open?update"},
        std::vector<std::string>{"kalvex://open?share=s2&asset=a2&user=u%202", "--env-file", "/nonexistent"}}) {
    // Each later start gets its own output file, and each must exit 0 even when its link is bad.
    testing::ServiceProcess later(home.path(), kEnv, KALVEX_OS_BINARY, arguments);
    EXPECT_EQ(later.waitExit(5s), std::optional<int>(0)) << later.output();
  }
  // Only the last link is valid. Its query gives share, asset, user, but the lines come as asset,
  // user, share. The value u%202 stays percent-encoded.
  EXPECT_TRUE(first.waitFor(
      serviceLines({"urlParams", "hello world from init caller", "asset: a2", "user: u%202", "share: s2"}), 30s))
      << first.output();
  const std::string output = first.output();
  EXPECT_NE(output.find("Invalid URL"), std::string::npos) << output;
  EXPECT_NE(output.find("Open Kalvex: kalvex://open?share=s2&asset=a2&user=u%202"), std::string::npos) << output;
  EXPECT_NE(output.find(", kalvex://open?user=u\\x1b[2J&asset=a&share=s]"), std::string::npos)
      << "printed arguments keep no control characters";
  EXPECT_EQ(output.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(output.find("update check"), std::string::npos) << output;
  // Only the first two links carry asset=a. Neither may produce a line for it.
  EXPECT_EQ(output.find("asset: a\n"), std::string::npos) << "an invalid link sends nothing";

  // Still serving.
  testing::ServiceProcess next(home.path(), kEnv, KALVEX_OS_BINARY, {"still there?"});
  EXPECT_EQ(next.waitExit(5s), std::optional<int>(0)) << next.output();
}

TEST(SingleInstance, AStartByALinkReadsItOnceTheServiceIsUp) {
  testing::TempDir home;
  testing::ServiceProcess first(home.path(), kEnv, KALVEX_OS_BINARY, {"kalvex://open?asset=a&share=s&user=u"});
  ASSERT_TRUE(first.waitFor(R"(Serving data on port (\d+))")) << first.output();
  // After the port line: the service's end of the channel exists only from then on.
  const std::string lines = serviceLines({"urlParams", "hello world from init caller", "asset: a", "user: u", "share: s"});
  // "[^]*" matches across newlines, so the link's lines must come somewhere after the port line.
  EXPECT_TRUE(first.waitFor("Serving data on port \\d+[^]*" + lines, 30s)) << first.output();
}

TEST(SingleInstance, TheDesktopEntryDeclaresTheSchemeAndPassesValidation) {
  const std::string entry = readFile(kDesktopEntry);
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/kalvex;"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Exec=kalvex-os %u"), std::string::npos) << entry;
  testing::TempDir scratch;
  EXPECT_EQ(runWith({"desktop-file-validate", kDesktopEntry.string()}, {}, scratch.path() / "log.txt"), 0)
      << readFile(scratch.path() / "log.txt");
}

TEST(SingleInstance, XdgOpenOfALinkReachesTheRunningService) {
  testing::TempDir home;
  testing::ServiceProcess first(home.path(), kEnv);
  ASSERT_TRUE(first.waitFor(R"(Serving data on port (\d+))")) << first.output();

  // The desktop entry registered for the scheme in the user's own XDG folders, and the program
  // it names found on PATH (as the installed one is in /usr/bin).
  const fs::path applications = home.path() / "share" / "applications";
  // The desktop entry runs "kalvex-os %u". The symlink in bin, put first on PATH below, is what it
  // finds.
  const fs::path bin = home.path() / "bin";
  fs::create_directories(applications);
  fs::create_directories(bin);
  fs::create_directories(home.path() / "config");
  // An empty folder serves as the system data and config dirs. No system-wide association can then
  // win over the user's.
  fs::create_directories(home.path() / "system-data");
  fs::copy_file(kDesktopEntry, applications / "com.kalvex.os.desktop");
  fs::create_symlink(KALVEX_OS_BINARY, bin / "kalvex-os");

  // The desktop variables below name this display.
  kalvex::testing::VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  // These mirror the directories ServiceProcess gives the first instance. The program that
  // xdg-open launches therefore runs as the same user's second start.
  const std::vector<std::pair<std::string, std::string>> desktop{
      {"HOME", (home.path() / "home").string()},
      {"XDG_CONFIG_HOME", (home.path() / "config").string()},
      {"XDG_DATA_HOME", (home.path() / "share").string()},
      {"XDG_DATA_DIRS", (home.path() / "system-data").string()},
      {"XDG_CONFIG_DIRS", (home.path() / "system-data").string()},
      {"XDG_DOCUMENTS_DIR", (home.path() / "docs").string()},
      {"XDG_RUNTIME_DIR", (home.path() / "run").string()},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string()},
      {"DISPLAY", display.name()},
      {"PATH", bin.string() + ":" + std::getenv("PATH")},
  };
  const fs::path log = home.path() / "xdg.txt";
  // xdg-mime default records the association under XDG_CONFIG_HOME.
  ASSERT_EQ(runWith({"xdg-mime", "default", "com.kalvex.os.desktop", "x-scheme-handler/kalvex"}, desktop, log), 0)
      << readFile(log);
  ASSERT_EQ(runWith({"xdg-mime", "query", "default", "x-scheme-handler/kalvex"}, desktop, log), 0);
  // The log holds only the query's answer because the call truncated it.
  ASSERT_EQ(readFile(log), "com.kalvex.os.desktop\n");

  const std::string link = "kalvex://open?share=s&user=u&asset=a";
  EXPECT_EQ(runWith({"xdg-open", link}, desktop, log), 0) << readFile(log);
  EXPECT_TRUE(first.waitFor(serviceLines({"asset: a", "user: u", "share: s"}), 30s)) << first.output() << "\nxdg-open:\n"
                                                                   << readFile(log);
  // The launched start was not made by ServiceProcess, so its only argument is the link, with no
  // --env-file.
  EXPECT_NE(first.output().find("Arguments passed along from second instance: [" + link + "]"), std::string::npos)
      << first.output();
  EXPECT_NE(first.output().find("Open Kalvex: " + link), std::string::npos) << first.output();
}

}  // namespace
}  // namespace kalvex::service
