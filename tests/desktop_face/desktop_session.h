// The pieces of a desktop session for tests: an X server (Xvfb) on a free display, a program
// talked to line by line, and the window tools (xwininfo, xwd, xdotool). Every wait has a
// deadline, and every process is ended with its owner.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

extern char** environ;

namespace kalvex::testing {

// A program with its standard input and output on pipes (standard error to /dev/null).
class LineProcess {
 public:
  // `passOn`: descriptors of this process given to the program under other numbers (from, to).
  explicit LineProcess(const std::vector<std::string>& argv, std::vector<std::pair<int, int>> passOn = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (auto [from, to] : passOn) posix_spawn_file_actions_adddup2(&actions, from, to);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~LineProcess() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitTool(pid_, std::chrono::seconds(5));
    }
  }
  bool started() const { return pid_ > 0; }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] auto written = write(input_, text.data(), text.size());
  }
  // The next line, waiting up to `deadline`; nothing when it ended or time ran out.
  std::optional<std::string> readLine(std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    return readLineFrom(output_, buffer_, deadline);
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

// An X server for this test only, on a display number of its own choosing. Xvfb's own search
// (-displayfd alone) takes the lowest free number, so tests side by side keep starting and
// stopping servers on the same few numbers, and under load a program was seen failing to connect
// to the display its test's server had just named, while another test's server, searching, died
// beside it. A number drawn from a wide range, with Xvfb's lock file, keeps each test on a
// display no other server tries; a number found taken is drawn again. The server never resets:
// by default it does whenever its last client leaves (each look of the window tools), and a
// program connecting just then, as the service's window does at its start, is dropped.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    std::mt19937 draw(static_cast<unsigned>(getpid()) * 2654435761u ^
                      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 20 && name_.empty(); ++attempt) {
      const std::string number = std::to_string(100 + draw() % 5000);
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) return;
      server_.emplace(std::vector<std::string>{"Xvfb", ":" + number, "-displayfd", "3", "-screen", "0", "1024x768x24",
                                               "-nolisten", "tcp", "-noreset"},
                      std::vector<std::pair<int, int>>{{fds[1], 3}});
      close(fds[1]);
      // Xvfb writes the display number once it accepts clients; it ends at once, writing
      // nothing, when another server holds that number.
      std::string written;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        written += c;
      }
      close(fds[0]);
      if (written == number) {
        name_ = ":" + number;
      } else {
        server_.reset();
      }
    }
  }
  const std::string& name() const { return name_; }

 private:
  std::optional<LineProcess> server_;
  std::string name_;
};

// xwininfo's view of the top-level window titled `title`.
struct WindowInfo {
  std::string id;
  int width = 0;
  int height = 0;
  std::string mapState;
};

inline std::optional<WindowInfo> windowInfo(const std::string& title) {
  auto result = runTool({"xwininfo", "-name", title});
  if (result.exitCode != 0) return std::nullopt;
  auto field = [&](const std::string& pattern) -> std::string {
    std::smatch m;
    return std::regex_search(result.output, m, std::regex(pattern)) ? m[1].str() : "";
  };
  WindowInfo info;
  info.id = field(R"(Window id: (0x[0-9a-f]+))");
  const std::string width = field(R"(Width: (\d+))");
  const std::string height = field(R"(Height: (\d+))");
  info.width = width.empty() ? 0 : std::stoi(width);
  info.height = height.empty() ? 0 : std::stoi(height);
  info.mapState = field(R"(Map State: (\w+))");
  return info;
}

// Waits up to `deadline` for the window to be in `mapState` ("IsViewable", "IsUnMapped").
inline std::optional<WindowInfo> waitForWindow(const std::string& title, const std::string& mapState,
                                               std::chrono::seconds deadline = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    auto info = windowInfo(title);
    if (info && info->mapState == mapState) return info;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// A screenshot of the window in X's own dump format; its width and height from the file.
inline std::optional<std::pair<uint32_t, uint32_t>> screenshot(const std::string& windowId,
                                                               const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  if (runTool({"xwd", "-silent", "-id", windowId, "-out", file.string()}).exitCode != 0) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  auto word = [&](int at) {
    return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8 | header[at + 3];
  };
  return std::pair{word(16), word(20)};
}

}  // namespace kalvex::testing
