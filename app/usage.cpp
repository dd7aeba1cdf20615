/*
 * Builds the help and version texts that are printed on standard output. The help text names the
 * installed defaults file by the path that the settings code resolves, and puts a fixed
 * description in its place when that lookup throws. The version text appends the build's version
 * macro to the program name.
 */
#include "app/usage.h"

#include "service/start_settings.h"

namespace kalvex {

std::string usageText() {
  std::string defaults;
  // The help must still print when the defaults path cannot be resolved, so an exception from the
  // lookup gives the fallback text instead of ending --help.
  try {
    defaults = service::defaultSettingsFile().string();
  } catch (const std::exception&) {
    defaults = "share/kalvex-os/defaults.env beside the program";
  }
  return "Usage: kalvex-os [--env-file FILE] [--] [LINK...]\n"
         "       kalvex-os --help | --version\n"
         "\n"
         "Kalvex OS keeps saved code snippets in a local store, classifies them on this machine\n"
         "and serves them to editor, IDE and browser plug-ins over a local HTTP and websocket\n"
         "API on 127.0.0.1 (the lowest free port of 5323 to 5422). With a display it shows a\n"
         "status window and a tray icon; without one it runs in the foreground until Ctrl-C.\n"
         "One service runs per user and data directory: a later start hands its arguments\n"
         "(kalvex:// links) to the running one and exits.\n"
         "\n"
         "Options (read up to the first link; any other argument that starts with '-' before\n"
         "it is an error, exit status 2):\n"
         "  --env-file FILE, --env-file=FILE\n"
         "                   read the user's settings from FILE (it must exist and not be empty)\n"
         "                   instead of ~/.config/Kalvex/.env\n"
         "  --               end the options; every later argument is passed on as it is\n"
         "  -h, --help       show this text and exit\n"
         "  -V, --version    show the version and exit\n"
         "\n"
         "Files:\n"
         "  settings  ~/.config/Kalvex/.env ($XDG_CONFIG_HOME/Kalvex/.env), need not exist;\n"
         "            the environment wins over it, and it over the defaults in\n"
         "            " + defaults + "\n"
         "  data      ~/Documents/com.kalvex.os/production/Kalvex/ (under $XDG_DOCUMENTS_DIR)\n"
         "  logs      ~/.local/share/com.kalvex.os/production/logs/ (under $XDG_DATA_HOME)\n"
         "\n"
         "See kalvex-os(1) for more.\n";
}

// The version comes from the build, so a build with version 1.2 answers "kalvex-os 1.2" followed
// by a line end.
std::string versionText() { return std::string("kalvex-os ") + KALVEX_PROGRAM_VERSION + "\n"; }

}  // namespace kalvex
