// Launch on login on Linux: an XDG autostart entry, "$XDG_CONFIG_HOME/autostart/<name>.desktop".
// On writes the entry; off writes it again with "Hidden=true" (the entry is never deleted, so an
// entry of the same name installed system-wide is switched off too). The entry names the program
// in "TryExec" too, so a desktop skips it once the program has been removed.
#pragma once

#include <filesystem>
#include <string>

#include "host/start_at_login.h"

namespace kalvex::host {

class XdgAutostart : public StartAtLogin {
 public:
  static constexpr const char* kEntryName = "com.kalvex.os.desktop";

  // The entry for `executable` (an absolute path) in `autostartFolder`.
  XdgAutostart(std::filesystem::path autostartFolder, std::filesystem::path executable);
  // The entry for this process's own executable in the user's autostart folder.
  static XdgAutostart forThisProcess();

  bool loadLaunchAgent() override;
  bool unloadLaunchAgent() override;
  bool isEnabled() override;

  // Brings an entry written earlier for this program (its Exec names it) up to the form written
  // now, keeping it on or off; true when it rewrote one. No entry, a link, or an entry of another
  // program is left alone. A failure is written to standard output.
  bool renew();

  const std::filesystem::path& entryPath() const { return entry_; }

 private:
  bool write(bool enabled, const char* failure);

  std::filesystem::path entry_;
  std::filesystem::path executable_;
};

// "$XDG_CONFIG_HOME/autostart", or "$HOME/.config/autostart" when that is unset or relative.
std::filesystem::path userAutostartFolder();
// The Exec value that starts `program` with no arguments: the path quoted and escaped as the
// freedesktop desktop-entry format requires. Paths with control characters are refused.
std::string desktopExecValue(const std::filesystem::path& program);
// The TryExec value of `program`: the path with the file's string escaping (backslashes
// doubled). Paths with control characters are refused.
std::string desktopTryExecValue(const std::filesystem::path& program);
// The whole entry text.
std::string autostartEntry(const std::filesystem::path& program, bool enabled);

}  // namespace kalvex::host
