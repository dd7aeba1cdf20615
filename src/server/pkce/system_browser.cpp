/*
 * Starts this system's browser program as a child process with the URL as its only argument,
 * through posix_spawnp, which searches PATH and involves no shell, and reaps that child on a
 * detached thread so the caller returns at once.
 */
#include "server/pkce/system_browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace kalvex::server {

std::string_view systemName() {
#if defined(__APPLE__)
  return "macos";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

std::string browserProgramFor(std::string_view system) {
  if (system == "linux") return "x-www-browser";
  if (system == "macos") return "open";
  throw std::logic_error("Unsupported platform: " + std::string(system));
}

void openInSystemBrowser(const std::string& url) {
  std::string program = browserProgramFor(systemName());
  std::string argument = url;
  // posix_spawnp takes mutable char pointers, so the program name and URL are copied into local
  // strings whose buffers outlive the call.
  std::vector<char*> argv{program.data(), argument.data(), nullptr};
  pid_t child = 0;
  const int failed = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failed != 0)
    throw std::runtime_error("Could not start " + program + ": " + std::strerror(failed));
  // Reaped in the background so that no finished launcher lingers as a zombie.
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

}  // namespace kalvex::server
