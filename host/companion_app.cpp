/*
 * Finds the desktop entry registered as the default handler for the `x-scheme-handler/` type of
 * `kScheme` and starts it. runCommand spawns a command with stdin and stderr on /dev/null,
 * collects its stdout until end of file or a deadline, and yields the output only on a zero exit
 * status. CompanionApp::find asks `xdg-mime` through its `run_` member, trims the answer and
 * accepts it only as a plain desktop-file id. CompanionApp::launch passes that id to its `launch_`
 * member and prints a line when either step fails.
 */
#include "host/companion_app.h"
#include "common/console_line.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace kalvex::host {

namespace {

std::string trimmed(std::string text) {
  const auto end = text.find_last_not_of(" \t\r\n");
  // Trims the end first: an all-whitespace text is erased entirely, so the start search then finds
  // nothing and the result is empty.
  text.erase(end == std::string::npos ? 0 : end + 1);
  const auto start = text.find_first_not_of(" \t\r\n");
  return start == std::string::npos ? std::string() : text.substr(start);
}

}  // namespace

std::optional<std::string> runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds deadline) {
  if (argv.empty()) return std::nullopt;
  int out[2];
  // Both ends are close-on-exec; the dup2 onto fd 1 gives the child a copy without that flag.
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  const int failed = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read would never see end of file and every call would
  // run to the deadline.
  close(out[1]);
  if (failed != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string output;
  bool timedOut = false;
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    // A poll timeout or interruption loops back, and the remaining-time check then ends the wait.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    // n == 0 means the child closed its stdout.
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

bool launchDesktopEntry(const std::string& desktopId) {
  GDesktopAppInfo* info = g_desktop_app_info_new(desktopId.c_str());
  if (!info) return false;
  GError* error = nullptr;
  const bool started = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
  if (error) g_error_free(error);
  g_object_unref(info);
  return started;
}

bool isDesktopEntryId(const std::string& id) {
  static constexpr std::string_view suffix = ".desktop";
  // Accepts "org.app_1.desktop" but rejects ".desktop" alone, a leading '.' or '-', and any space
  // or slash.
  if (id.size() <= suffix.size() || !id.ends_with(suffix) || id.front() == '.' || id.front() == '-') return false;
  for (char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

std::optional<std::string> CompanionApp::find() const {
  auto answer = run_({"xdg-mime", "query", "default", std::string("x-scheme-handler/") + kScheme}, kQueryDeadline);
  if (!answer) return std::nullopt;
  std::string id = trimmed(*answer);
  if (!isDesktopEntryId(id)) return std::nullopt;
  return id;
}

bool CompanionApp::launch() const {
  auto id = find();
  if (id && launch_(*id)) return true;
  printLine("Failure to Launch");
  return false;
}

}  // namespace kalvex::host
