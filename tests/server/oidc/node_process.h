// A node script run as a child process for tests: its standard input and output are pipes the
// test writes lines to and reads lines from (with a deadline); its errors go to a file. The
// process is stopped, continued or killed by signal, and killed when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kalvex::server::testing {

// The node program on PATH ("node", else "nodejs"); nothing when neither is installed.
std::optional<std::filesystem::path> findNode();

class NodeProcess {
 public:
  NodeProcess(const std::filesystem::path& node, const std::filesystem::path& script, std::vector<std::string> args,
              const std::filesystem::path& errorFile);
  ~NodeProcess();
  NodeProcess(const NodeProcess&) = delete;
  NodeProcess& operator=(const NodeProcess&) = delete;

  // The next line of output, or nothing when the process closed it or the deadline passed.
  std::optional<std::string> readLine(std::chrono::milliseconds deadline = std::chrono::seconds(30));
  void writeLine(const std::string& line);
  // Sends a signal (SIGSTOP, SIGCONT, SIGKILL); after SIGKILL the process is also reaped.
  void signal(int number);

 private:
  pid_t pid_ = -1;
  int in_ = -1;   // the child's standard input
  int out_ = -1;  // the child's standard output
  std::string buffered_;
  bool reaped_ = false;
};

}  // namespace kalvex::server::testing
