/*
 * Writes, reads and refreshes one XDG autostart desktop entry for a program. The free functions
 * build the entry text, escaping the program path one way for Exec and another for TryExec.
 * XdgAutostart writes that text to its entry path. Every answer about the entry's state comes from
 * reading the file again through entryValue, which is also how renew tells whether an existing
 * entry names this program.
 */
#include "host/xdg_autostart.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "common/console_line.h"
#include "common/utf8.h"
#include "common/whole_file.h"

namespace kalvex::host {
namespace {

// The value of `key` in the "[Desktop Entry]" group, if present.
std::optional<std::string> entryValue(const std::string& text, std::string_view key) {
  // Returns the first line in the "[Desktop Entry]" group that starts with the key and is
  // followed, after optional spaces, by '='. The value keeps its trailing spaces and its escapes
  // as written, and any other group header switches the search off.
  std::istringstream lines(text);
  std::string line;
  bool inEntry = false;
  while (std::getline(lines, line)) {
    // Drops a carriage return so entries saved with CRLF line ends still match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || line.compare(0, key.size(), key) != 0) continue;
    std::string_view rest = std::string_view(line).substr(key.size());
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // The prefix test alone would also accept longer keys; requiring '=' next refuses them, so
    // "Execute=x" is skipped for the key "Exec".
    if (rest.empty() || rest.front() != '=') continue;
    rest.remove_prefix(1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return std::string(rest);
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path userAutostartFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An empty or relative XDG_CONFIG_HOME is ignored. For example, XDG_CONFIG_HOME=cfg with
  // HOME=/home/u gives /home/u/.config/autostart.
  if (config && *config && std::filesystem::path(config).is_absolute()) return std::filesystem::path(config) / "autostart";
  const char* home = std::getenv("HOME");
  if (!home || !*home) throw std::runtime_error("Neither XDG_CONFIG_HOME nor HOME is set.");
  return std::filesystem::path(home) / ".config" / "autostart";
}

std::string desktopExecValue(const std::filesystem::path& program) {
  const std::string path = program.string();
  if (!program.is_absolute()) throw std::invalid_argument("The program path is not absolute: " + path);
  if (!isValidUtf8(path)) throw std::invalid_argument("The program path is not UTF-8.");
  // Inside the quotes `"`, `` ` ``, `$` and `\` take a backslash; the file's own string escaping
  // then doubles every backslash, and `%` is written "%%" because it starts a field code.
  std::string quoted = "\"";
  // Example: /opt/a$b%c comes out as the quoted /opt/a\\$b%%c, and a single backslash in the path
  // comes out as four.
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      throw std::invalid_argument("The program path holds a control character.");
    }
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    if (c == '\\') quoted += "\\\\\\";
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

std::string desktopTryExecValue(const std::filesystem::path& program) {
  // The same checks as the Exec value; a string value needs only its backslashes doubled.
  desktopExecValue(program);
  std::string value;
  // Only backslashes change here: one becomes two, while '$' and '%' stay as they are.
  for (const char c : program.string()) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return value;
}

std::string autostartEntry(const std::filesystem::path& program, bool enabled) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Kalvex OS\n"
         "Comment=Start Kalvex OS when you log in\n"
         "TryExec=" + desktopTryExecValue(program) + "\n"
         "Exec=" + desktopExecValue(program) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=" + (enabled ? "true" : "false") + "\n"
         "Hidden=" + (enabled ? "false" : "true") + "\n";
}

XdgAutostart::XdgAutostart(std::filesystem::path autostartFolder, std::filesystem::path executable)
    : entry_(std::move(autostartFolder) / kEntryName), executable_(std::move(executable)) {}

XdgAutostart XdgAutostart::forThisProcess() {
  return XdgAutostart(userAutostartFolder(), std::filesystem::read_symlink("/proc/self/exe"));
}

// Errors are printed with the caller's prefix instead of being thrown. The result is read back
// from the file, so true means the entry now reads as enabled whatever was asked, and
// unloadLaunchAgent answers false when it worked.
bool XdgAutostart::write(bool enabled, const char* failure) {
  try {
    writeFileWhole(entry_, autostartEntry(executable_, enabled), 0644);
  } catch (const std::exception& e) {
    printLine(std::string(failure) + " " + e.what());
  }
  return isEnabled();
}

bool XdgAutostart::loadLaunchAgent() { return write(true, "Unable to load LaunchAgent:"); }
bool XdgAutostart::unloadLaunchAgent() { return write(false, "Unable to unload LaunchAgent:"); }

bool XdgAutostart::renew() {
  std::optional<std::string> text;
  std::string wanted;
  try {
    // A read failure, or desktopExecValue throwing on a path no entry can hold, lands in the catch
    // below and leaves the file untouched.
    text = readFileNoFollow(entry_);
    // Only an entry that starts this very program is this program's to rewrite.
    if (!text || entryValue(*text, "Exec") != desktopExecValue(executable_)) return false;
    // The rewritten text keeps the state the current file reads as, so renewing never turns the
    // entry on or off.
    wanted = autostartEntry(executable_, isEnabled());
  } catch (const std::exception&) {
    return false;  // a link, an unreadable entry, or a path no entry can name
  }
  if (*text == wanted) return false;
  try {
    writeFileWhole(entry_, wanted, 0644);
  } catch (const std::exception& e) {
    printLine(std::string("Unable to renew LaunchAgent: ") + e.what());
    return false;
  }
  return true;
}

bool XdgAutostart::isEnabled() {
  std::optional<std::string> text;
  try {
    text = readFileNoFollow(entry_);
  } catch (const std::exception&) {
    return false;
  }
  if (!text) return false;
  // The entry counts as off when the file is missing or unreadable, when Hidden=true or
  // X-GNOME-Autostart-enabled=false is present, or when no Exec key exists.
  if (entryValue(*text, "Hidden") == "true") return false;
  if (entryValue(*text, "X-GNOME-Autostart-enabled") == "false") return false;
  return entryValue(*text, "Exec").has_value();
}

}  // namespace kalvex::host
