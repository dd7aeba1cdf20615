// One service process per user and data directory. The first process holds the data-directory
// lock and listens on a Unix socket in a private runtime folder; a later start connects, hands
// over its arguments as a JSON list of texts and ends, and the first passes each list to the
// callback registered with `onSecondInstance`.
//
// Wire form: the later process writes the JSON list (at most kMaxMessageBytes bytes) and closes
// its sending side; the first answers "ok\n" or "error: <reason>\n" and closes. Both sides check
// that the other runs as the same user.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/data_directory_lock.h"

namespace kalvex::service {

// A start that could neither become the first instance nor hand its arguments over.
class HandOverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text form of an argument list, "[a, b]", with control characters escaped.
std::string argumentListText(const std::vector<std::string>& arguments);

// The private folder of the instance sockets: "$XDG_RUNTIME_DIR/kalvex-os" when that variable is
// an absolute path, else "/tmp/kalvex-os-<uid>".
std::filesystem::path instanceSocketFolder();

class InstanceController {
 public:
  static constexpr size_t kMaxMessageBytes = 16384;
  // How long a later start waits for the first to take its arguments.
  static constexpr std::chrono::milliseconds kAnswerTimeout{2000};

  using Callback = std::function<void(std::vector<std::string> arguments)>;
  using Executor = std::function<void(std::function<void()>)>;

  // The process's controller: the finder's data directory and the folder above.
  static InstanceController& instance();

  InstanceController(std::filesystem::path dataDirectory, std::filesystem::path socketFolder);
  ~InstanceController();
  InstanceController(const InstanceController&) = delete;
  InstanceController& operator=(const InstanceController&) = delete;

  // True when this process is the first: it now holds the lock and, unless the socket cannot be
  // set up (said on standard error), listens. False when the arguments were handed to the
  // running first instance. Throws HandOverError when the lock is held but the holder does not
  // take the arguments within kAnswerTimeout, or refuses them; other errors when the lock file
  // cannot be opened.
  bool checkFirstInstance(const std::vector<std::string>& arguments);

  // Each received list goes to `callback`, through the executor.
  void onSecondInstance(Callback callback);
  // Where callbacks run; without one, on the listener's own thread.
  void setExecutor(Executor executor);

  // Stops taking hand-overs and removes the socket (at the stop); the lock stays held.
  void stopListening();

  const std::filesystem::path& socketPath() const { return socketPath_; }
  bool listening() const { return listener_ != nullptr; }

 private:
  class Listener;
  void deliver(std::vector<std::string> arguments);
  void handOver(const std::vector<std::string>& arguments, const DataDirectoryBusyError& busy) const;

  std::filesystem::path dataDirectory_;
  std::filesystem::path socketFolder_;
  std::filesystem::path socketPath_;
  std::mutex mutex_;
  Callback callback_;
  Executor executor_;
  std::unique_ptr<DataDirectoryLock> lock_;
  std::unique_ptr<Listener> listener_;
};

// The process controller's checkFirstInstance and onSecondInstance.
bool isFirstInstance(const std::vector<std::string>& arguments);
void onSecondInstance(InstanceController::Callback callback);

}  // namespace kalvex::service
