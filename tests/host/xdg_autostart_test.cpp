/*
 * Tests the launch-on-login entry kept by the XDG autostart rules: XdgAutostart owns one .desktop
 * file in a given folder, which loadLaunchAgent and unloadLaunchAgent write with mode 0644,
 * isEnabled reads and renew brings up to date. Each test runs in a TempDir, and written entries
 * are checked with the desktop-file-validate tool through runTool. The cases cover a link or a
 * folder in the entry's place, the quoting done by desktopExecValue and desktopTryExecValue, and
 * how userAutostartFolder reads XDG_CONFIG_HOME.
 */
#include "host/xdg_autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "service/temp_dir.h"
#include "support/child_process.h"

namespace kalvex::host {
namespace {

namespace fs = std::filesystem;
using service::testing::TempDir;

unsigned modeOf(const fs::path& file) {
  struct stat info {};
  // lstat reports a link's own mode rather than its target's, and a missing path gives 0, which
  // never matches 0644. The 07777 mask drops the file-type bits and keeps the permission, setuid,
  // setgid and sticky bits.
  return lstat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(XdgAutostart, TogglesAValidEntryWrittenWholeWithMode0644) {
  TempDir home;
  const fs::path folder = home.path() / "config" / "autostart";  // made on the first toggle
  // The space in the program path makes the Exec check below also cover quoting.
  const fs::path program = home.path() / "opt dir" / "kalvex-os";
  XdgAutostart autostart(folder, program);
  EXPECT_FALSE(autostart.isEnabled());

  const mode_t previous = umask(0077);  // the mode is set explicitly, not left to the umask
  const bool on = autostart.loadLaunchAgent();
  umask(previous);
  EXPECT_TRUE(on);
  const fs::path entry = folder / "com.kalvex.os.desktop";
  ASSERT_EQ(autostart.entryPath(), entry);
  EXPECT_EQ(modeOf(entry), 0644u);
  const std::string text = testing::readText(entry);
  // Exec holds the path in double quotes, while TryExec below holds it bare.
  EXPECT_NE(text.find("Exec=\"" + program.string() + "\"\n"), std::string::npos) << text;
  // A desktop skips the entry once the program is gone.
  EXPECT_NE(text.find("\nTryExec=" + program.string() + "\n"), std::string::npos) << text;

  // Off, on, off: each call returns the new state, isEnabled agrees, the mode stays 0644 and the
  // validator prints neither errors nor warnings.
  for (const bool enable : {false, true, false}) {
    const bool state = enable ? autostart.loadLaunchAgent() : autostart.unloadLaunchAgent();
    EXPECT_EQ(state, enable);
    EXPECT_EQ(autostart.isEnabled(), enable);
    EXPECT_EQ(modeOf(entry), 0644u);
    const auto check = testing::runTool({"desktop-file-validate", entry.string()});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output, "");  // no warnings either
  }
  // Turning off writes Hidden=true into the entry rather than deleting it.
  EXPECT_NE(testing::readText(entry).find("Hidden=true\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(entry));  // off keeps the entry

  // No temporary file is left beside it.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(XdgAutostart, ALinkInThePlaceOfTheEntryIsReplacedNotWrittenThrough) {
  TempDir home;
  const fs::path folder = home.path() / "autostart";
  fs::create_directories(folder);
  const fs::path target = home.path() / "elsewhere.txt";
  std::ofstream(target) << "keep me";
  // The link in the entry's place points to an unrelated file outside the folder.
  fs::create_symlink(target, folder / "com.kalvex.os.desktop");
  XdgAutostart autostart(folder, "/usr/bin/kalvex-os");
  EXPECT_FALSE(autostart.isEnabled());  // a link is not read

  // Enabling replaces the link with a regular file, so the target keeps its text.
  EXPECT_TRUE(autostart.loadLaunchAgent());
  EXPECT_EQ(testing::readText(target), "keep me");
  EXPECT_FALSE(fs::is_symlink(folder / "com.kalvex.os.desktop"));
}

TEST(XdgAutostart, AnEntryThatCannotBeWrittenLeavesTheStateAndSaysWhy) {
  TempDir home;
  const fs::path folder = home.path() / "autostart";
  // A folder where the entry belongs makes writing fail.
  fs::create_directories(folder / "com.kalvex.os.desktop");  // a folder where the entry belongs
  XdgAutostart autostart(folder, "/usr/bin/kalvex-os");
  ::testing::internal::CaptureStdout();
  // The failure returns false and prints a line starting "Unable to load LaunchAgent: " on
  // standard output.
  EXPECT_FALSE(autostart.loadLaunchAgent());
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Unable to load LaunchAgent: "), std::string::npos);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

TEST(XdgAutostart, ExecValueQuotesAndEscapesThePath) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // Exec wraps the path in double quotes; a double quote, dollar, backtick or backslash gets a
  // backslash that is itself written doubled, and percent is doubled. So /opt/a"b becomes
  // "/opt/a\\"b", and a single backslash becomes four.
  const Case cases[] = {
      {"/usr/bin/kalvex-os", R"("/usr/bin/kalvex-os")"},
      {"/opt/Kalvex OS/kalvex-os", R"("/opt/Kalvex OS/kalvex-os")"},
      {"/opt/a\"b", R"("/opt/a\\"b")"},
      {"/opt/$HOME`x`", R"("/opt/\\$HOME\\`x\\`")"},
      {"/opt/a\\b", R"("/opt/a\\\\b")"},
      {"/opt/100%", R"("/opt/100%%")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExecValue(c.path), c.exec) << c.path;
  // A relative path or one containing a newline throws invalid_argument.
  EXPECT_THROW(desktopExecValue("relative/kalvex-os"), std::invalid_argument);
  EXPECT_THROW(desktopExecValue("/opt/a\nb"), std::invalid_argument);
}

TEST(XdgAutostart, TryExecValueEscapesOnlyBackslashes) {
  EXPECT_EQ(desktopTryExecValue("/usr/bin/kalvex-os"), "/usr/bin/kalvex-os");
  // TryExec is never quoted, so spaces, percent, quotes and dollar stay as they are and only a
  // backslash is doubled; a relative path or a tab throws.
  EXPECT_EQ(desktopTryExecValue("/opt/Kalvex OS/100%/a\"b$c/kalvex-os"), "/opt/Kalvex OS/100%/a\"b$c/kalvex-os");
  EXPECT_EQ(desktopTryExecValue("/opt/a\\b"), "/opt/a\\\\b");
  EXPECT_THROW(desktopTryExecValue("relative/kalvex-os"), std::invalid_argument);
  EXPECT_THROW(desktopTryExecValue("/opt/a\tb"), std::invalid_argument);
}

// An entry an earlier version wrote (no TryExec) is rewritten at the next start, on or off as
// it was; entries of other programs, links and missing entries are left alone.
TEST(XdgAutostart, RenewBringsThisProgramsEarlierEntryUpToDate) {
  TempDir home;
  const fs::path folder = home.path() / "autostart";
  fs::create_directories(folder);
  const fs::path entry = folder / "com.kalvex.os.desktop";
  const fs::path program = "/opt/kalvex os/kalvex-os";
  // Builds an entry without a TryExec line, either enabled or disabled.
  auto earlier = [&](bool enabled) {
    return std::string("[Desktop Entry]\nType=Application\nName=Kalvex OS\nComment=Start Kalvex OS when you log in\n") +
           "Exec=\"/opt/kalvex os/kalvex-os\"\nTerminal=false\nX-GNOME-Autostart-enabled=" +
           (enabled ? "true" : "false") + "\nHidden=" + (enabled ? "false" : "true") + "\n";
  };
  XdgAutostart autostart(folder, program);
  for (const bool enabled : {true, false}) {
    std::ofstream(entry) << earlier(enabled);
    // renew rewrites the entry to exactly what autostartEntry gives for the state it found, adding
    // TryExec; a second renew returns false because nothing is left to change.
    EXPECT_TRUE(autostart.renew()) << enabled;
    const std::string text = testing::readText(entry);
    EXPECT_EQ(text, autostartEntry(program, enabled));
    EXPECT_NE(text.find("\nTryExec=/opt/kalvex os/kalvex-os\n"), std::string::npos) << text;
    EXPECT_EQ(autostart.isEnabled(), enabled);
    EXPECT_EQ(modeOf(entry), 0644u);
    const auto check = testing::runTool({"desktop-file-validate", entry.string()});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_FALSE(autostart.renew()) << "already up to date";
  }

  // Another program's entry (another install, or edited by hand) stays as it is.
  const std::string other = "[Desktop Entry]\nType=Application\nName=Kalvex OS\nExec=\"/usr/bin/kalvex-os\"\n";
  // An entry whose Exec names a different program is left untouched and renew returns false.
  std::ofstream(entry) << other;
  EXPECT_FALSE(autostart.renew());
  EXPECT_EQ(testing::readText(entry), other);

  // A link is not written through; no entry is not made.
  fs::remove(entry);
  const fs::path target = home.path() / "elsewhere.desktop";
  std::ofstream(target) << earlier(true);
  // A link to a matching older entry is neither followed nor replaced.
  fs::create_symlink(target, entry);
  EXPECT_FALSE(autostart.renew());
  EXPECT_EQ(testing::readText(target), earlier(true));
  fs::remove(entry);
  // With no entry at all, renew creates none.
  EXPECT_FALSE(autostart.renew());
  EXPECT_FALSE(fs::exists(entry));
}

TEST(XdgAutostart, EntriesForAwkwardPathsStillValidate) {
  TempDir home;
  // Paths mixing quotes, spaces, dollar, backslash and percent still give entries the validator
  // accepts; here the folder is the temp dir itself.
  for (const char* path : {"/opt/a\"b $c/kalvex-os", "/opt/back\\slash/100%/kalvex-os"}) {
    XdgAutostart autostart(home.path(), path);
    ASSERT_TRUE(autostart.loadLaunchAgent());
    const auto check = testing::runTool({"desktop-file-validate", autostart.entryPath().string()});
    EXPECT_EQ(check.exitCode, 0) << path << "\n" << check.output;
  }
}

TEST(XdgAutostart, FolderFollowsXdgConfigHome) {
  // The old value is saved so the end of the test can restore it, or unset the variable if it was
  // not set.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string restore = saved ? saved : "";
  // An absolute value is used as the config folder, with autostart appended.
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(userAutostartFolder(), fs::path("/tmp/cfg/autostart"));
  setenv("XDG_CONFIG_HOME", "relative", 1);  // ignored, as the base-directory rules say
  // The fallback is HOME/.config/autostart.
  EXPECT_EQ(userAutostartFolder(), fs::path(std::getenv("HOME")) / ".config" / "autostart");
  // Restoring the environment keeps later tests in the same process from seeing this test's value.
  if (saved) setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace kalvex::host
