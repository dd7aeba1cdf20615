/*
 * Finds a node executable on PATH and runs a script in a child process, exchanging lines with it:
 * writeLine feeds its stdin and readLine reads its stdout within a deadline, while its stderr is
 * appended to a file. The destructor closes both pipes and, unless signal(SIGKILL) has already
 * waited for the child, kills it and waits for it.
 */
#include "server/oidc/node_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "support/child_process.h"

namespace kalvex::server::testing {

// Tries "node" in every non-empty PATH folder before "nodejs", returning the first executable
// found; an unset PATH gives nullopt.
std::optional<std::filesystem::path> findNode() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  std::vector<std::string> folders;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty()) folders.push_back(dir);
  }
  for (const char* name : {"node", "nodejs"}) {
    for (const auto& folder : folders) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return std::nullopt;
}

NodeProcess::NodeProcess(const std::filesystem::path& node, const std::filesystem::path& script,
                         std::vector<std::string> args, const std::filesystem::path& errorFile) {
  // A child that is gone must fail a write, not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  // O_CLOEXEC keeps the pipe ends out of the exec'd program; the dup2 copies onto 0, 1 and 2 do
  // not carry the flag, so they stay open.
  int toChild[2];
  int fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> words{node.string(), script.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into words, which stays alive past fork and execv.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // Child: stdin from toChild, stdout to fromChild, stderr to errorFile if it opens, working
  // folder set to the script's; it exits 126 if chdir fails and 127 if exec fails.
  if (pid_ == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (err >= 0) dup2(err, 2);
    if (chdir(script.parent_path().c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Closing the child's ends in the parent makes reads on out_ see end of file once the child
  // exits.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
}

NodeProcess::~NodeProcess() {
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// buffered_ keeps bytes read past a line end for the next call.
std::optional<std::string> NodeProcess::readLine(std::chrono::milliseconds deadline) {
  return kalvex::testing::readLineFrom(out_, buffered_, deadline);
}

void NodeProcess::writeLine(const std::string& line) {
  const std::string text = line + "\n";
  if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("writing to the node process failed");
  }
}

// Only SIGKILL waits for the child and marks it reaped; after any other signal the destructor
// still kills it and waits.
void NodeProcess::signal(int number) {
  if (reaped_) return;
  kill(pid_, number);
  if (number == SIGKILL && !reaped_) {
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }
}

}  // namespace kalvex::server::testing
