// Runs an outside program for a test: no shell, output captured, and a deadline after which the
// program is killed, so a stuck tool fails the test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kalvex::testing {

struct ToolResult {
  std::optional<int> exitCode;  // nothing when it was killed at the deadline or could not start
  std::string output;           // standard output and error together
};

// Starts `argv[0]` (looked up on PATH) with standard output and error sent to `outputFile`.
inline pid_t spawnTool(const std::vector<std::string>& argv, const std::filesystem::path& outputFile) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// The next line read from `fd`, with what was read past earlier lines kept in `buffered`;
// nothing when the output ended or `deadline` passed.
inline std::optional<std::string> readLineFrom(int fd, std::string& buffered, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (const size_t newline = buffered.find('\n'); newline != std::string::npos) {
      std::string line = buffered.substr(0, newline);
      buffered.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffered.append(chunk, static_cast<size_t>(n));
  }
}

// Waits up to `deadline` for `pid`; kills it past that. The exit code, or nothing.
inline std::optional<int> waitTool(pid_t pid, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

inline std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline ToolResult runTool(const std::vector<std::string>& argv,
                          std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  std::random_device random;
  const auto outputFile = std::filesystem::temp_directory_path() / ("kalvex-tool-" + std::to_string(random()));
  ToolResult result;
  const pid_t pid = spawnTool(argv, outputFile);
  if (pid > 0) result.exitCode = waitTool(pid, deadline);
  result.output = readText(outputFile);
  std::error_code ignored;
  std::filesystem::remove(outputFile, ignored);
  if (pid <= 0) result.output = "could not start " + argv[0];
  return result;
}

}  // namespace kalvex::testing
