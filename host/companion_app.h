// The companion desktop application, Kalvex for Developers: found as the desktop entry that
// handles "kalvex-for-developers:" links (`xdg-mime query default x-scheme-handler/...`) and
// started from that entry with no link, so it opens as if started from the menu.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kalvex::host {

// Runs a program (no shell) and gives its standard output, or nothing when it could not start,
// exited non-zero or ran past `deadline` (it is killed then).
using CommandRunner =
    std::function<std::optional<std::string>(const std::vector<std::string>& argv, std::chrono::milliseconds deadline)>;
std::optional<std::string> runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds deadline);

// Starts the application of a desktop entry id; false when it could not be started.
using EntryLauncher = std::function<bool(const std::string& desktopId)>;
bool launchDesktopEntry(const std::string& desktopId);

class CompanionApp {
 public:
  static constexpr const char* kScheme = "kalvex-for-developers";
  static constexpr std::chrono::milliseconds kQueryDeadline{5000};

  explicit CompanionApp(CommandRunner run = runCommand, EntryLauncher launch = launchDesktopEntry)
      : run_(std::move(run)), launch_(std::move(launch)) {}

  // The desktop entry id that handles the scheme, or nothing. An answer that is not a plain
  // entry file name ("name.desktop", no path) counts as none.
  std::optional<std::string> find() const;

  // Starts the companion. False, with "Failure to Launch" on standard output, when there is none
  // or it could not be started: the caller then offers the install page.
  bool launch() const;

 private:
  CommandRunner run_;
  EntryLauncher launch_;
};

// Whether `id` is a plain desktop entry file name.
bool isDesktopEntryId(const std::string& id);

}  // namespace kalvex::host
