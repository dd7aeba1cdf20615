// Runs the kalvex-os executable in a scratch home directory, its output captured in a file.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/probe_target.h"

namespace kalvex::service::testing {

// `text` as a regular expression that matches it literally (for ServiceProcess::waitFor).
inline std::string regexEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// How many times `part` is in `text` (overlapping ones counted): a message said once, not again
// by another part of the start.
inline size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Every line that the service run in `home` (ServiceProcess) wrote to its log files.
inline std::string logText(const std::filesystem::path& home) {
  std::string text;
  const auto logs = home / "share" / "com.kalvex.os" / "production" / "logs";
  std::error_code none;
  for (const auto& entry : std::filesystem::directory_iterator(logs, none)) {
    std::ifstream in(entry.path());
    std::ostringstream all;
    all << in.rdbuf();
    text += all.str();
  }
  return text;
}

class ServiceProcess {
 public:
  // `home` holds HOME and the XDG directories; `envText` becomes the environment file, named
  // by --env-file ahead of `arguments` (nothing: no --env-file, the program's usual settings). The program (the build tree's unless given) runs in a
  // folder that holds nothing of the service, so everything it reads must be found from the
  // executable. It runs headless unless `environment` names a display. Unless `envText` or
  // `environment` names connectivity probe targets, the service probes this process's own closed
  // loopback target (probe()), never the public resolvers it probes by default. `inChild` runs
  // in the new process just before the program starts (to set its limits).
  ServiceProcess(const std::filesystem::path& home, const std::optional<std::string>& envText,
                 const std::filesystem::path& program = KALVEX_OS_BINARY,
                 const std::vector<std::string>& arguments = {},
                 const std::map<std::string, std::string>& environment = {},
                 const std::function<void()>& inChild = {})
      : home_(home) {
    std::filesystem::create_directories(home / "home");
    std::filesystem::create_directories(home / "elsewhere");
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    const std::string env = (home / "service.env").string();
    std::vector<std::string> argv{program.string()};
    const bool ownProbe = (!envText || envText->find("connectivityProbes=") == std::string::npos) &&
                          !environment.contains("connectivityProbes");
    if (envText) {
      argv.insert(argv.end(), {"--env-file", env});
      // A file that sets nothing stays empty: the start must still see it as empty.
      std::ofstream(home / "service.env") << *envText << (ownProbe && !envText->empty() ? "\n" + probe_.setting() : "");
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    output_ = home / ("output-" + std::to_string(++count_) + ".txt");
    pid_ = fork();
    if (pid_ == 0) {
      setenv("HOME", (home / "home").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
      setenv("XDG_DOCUMENTS_DIR", (home / "docs").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
      for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(display);
      if (ownProbe) setenv("connectivityProbes", ("127.0.0.1:" + std::to_string(probe_.port())).c_str(), 1);
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      if (chdir((home / "elsewhere").c_str()) != 0) _exit(126);
      freopen(output_.c_str(), "w", stdout);
      dup2(fileno(stdout), 2);
      std::vector<char*> pointers;
      for (auto& item : argv) pointers.push_back(item.data());
      pointers.push_back(nullptr);
      if (inChild) inChild();
      execv(program.c_str(), pointers.data());
      _exit(127);
    }
  }
  ~ServiceProcess() {
    if (!exitCode_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  std::string output() const {
    std::ifstream in(output_);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // The first match of `pattern` in the output (group 1 when it has one), waiting up to
  // `timeout`; nothing when the process ended or time ran out first.
  std::optional<std::string> waitFor(const std::string& pattern,
                                     std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const std::regex re(pattern);
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      std::smatch m;
      const std::string text = output();
      if (std::regex_search(text, m, re)) return m.size() > 1 ? m[1].str() : m[0].str();
      if (exited()) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  ProbeTarget& probe() { return probe_; }
  void signal(int number) const { kill(pid_, number); }
  pid_t pid() const { return pid_; }

  // The exit code once the process ended by itself within `timeout`.
  std::optional<int> waitExit(std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!exited() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exitCode_;
  }

 private:
  bool exited() {
    if (exitCode_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    return false;
  }

  static inline int count_ = 0;
  ProbeTarget probe_;
  std::filesystem::path home_;
  std::filesystem::path output_;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

}  // namespace kalvex::service::testing
