/*
 * Keeps one service per data directory. The first start takes the data directory's lock and
 * listens on a Unix socket whose name comes from a hash of the directory path. A later start that
 * finds the lock busy sends its arguments there as one JSON array of strings and waits for "ok\n"
 * or "error: <reason>\n". The listener runs its own io_context on its own thread, refuses peers of
 * another user and passes each accepted list to deliver, which runs the registered callback
 * through the executor when one is set. Destruction removes the socket before the lock is
 * released.
 */
#include "service/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "common/console_line.h"
#include "common/json.h"
#include "database/private_files.h"
#include "server/http/asio.h"
#include "service/directory_finder.h"

namespace kalvex::service {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using local = asio::local::stream_protocol;
using Clock = std::chrono::steady_clock;

namespace {

void reportError(const std::string& text) {
  // The text goes through controlEscaped before it is written, and the line is flushed at once.
  const std::string line = "[MultiInstanceHandler]: ERROR: " + controlEscaped(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// A stable, short name for the data directory's socket (a socket path is at most 107 bytes).
std::string socketName(const fs::path& dataDirectory) {
  uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  // The path is normalised first, so "/a/./b" and "/a/b" give the same hash and therefore the same
  // socket.
  for (const unsigned char c : dataDirectory.lexically_normal().string()) {
    hash = (hash ^ c) * 1099511628211ULL;
  }
  char name[32];
  // %016llx pads to 16 hex digits, so the name is always 21 characters and fits the 32-byte buffer
  // with its terminator.
  std::snprintf(name, sizeof name, "%016llx.sock", static_cast<unsigned long long>(hash));
  return name;
}

// The folder exists, is ours, is no link and only we can enter it; a missing one is made.
void ensurePrivateFolder(const fs::path& folder) {
  // EEXIST is accepted because the lstat below decides whether what already exists can be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::system_error(errno, std::generic_category(), "Cannot create " + folder.string());
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    throw std::system_error(errno, std::generic_category(), "Cannot read " + folder.string());
  }
  // lstat does not follow links, so a link to a folder fails S_ISDIR and is refused; the owner
  // must be the effective user.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    throw std::runtime_error(folder.string() + " is not a folder of this user");
  }
  // Any group or other bit (mask 077) must be cleared. The throw reaches checkFirstInstance, which
  // reports it and runs without a listener.
  if ((st.st_mode & 077) != 0 && !database::tightenIfOwned(folder, database::PathKind::kFolder)) {
    throw std::system_error(errno, std::generic_category(), "Cannot make " + folder.string() + " private");
  }
}

std::optional<uid_t> peerUser(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // SO_PEERCRED gives the uid of the process at the other end; nullopt when it cannot be read, and
  // both callers treat that as a refusal.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
  return credentials.uid;
}

// What the first instance makes of one message: the argument list, or why it is refused.
std::vector<std::string> readArgumentList(const std::string& message) {
  // The size is checked before parsing, so an oversized message is never parsed.
  if (message.size() > InstanceController::kMaxMessageBytes) {
    throw std::invalid_argument("the message is longer than " + std::to_string(InstanceController::kMaxMessageBytes) +
                                " bytes");
  }
  Json list;
  try {
    list = parseJson(message);
  } catch (const std::exception&) {
    throw std::invalid_argument("the message is not JSON");
  }
  // Only an array whose items are all strings passes: ["a", 1] is refused at its second item, and
  // [] gives an empty list.
  if (!list.is_array()) throw std::invalid_argument("the message is not a list of texts");
  std::vector<std::string> arguments;
  for (const auto& item : list) {
    if (!item.is_string()) throw std::invalid_argument("the message is not a list of texts");
    arguments.push_back(item.get<std::string>());
  }
  return arguments;
}

void closeOnExpiry(asio::steady_timer& timer, local::socket& socket) {
  // On expiry the socket is closed, which ends a pending read or write with an error; a cancelled
  // wait leaves the socket open.
  timer.async_wait([&socket](const boost::system::error_code& error) {
    if (!error) {
      boost::system::error_code ignored;
      socket.close(ignored);
    }
  });
}

class Descriptor {
 public:
  // A negative fd is never closed, so the result of a failed ::socket can still be wrapped before
  // it is checked.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // The time left is recomputed on each pass, so a retry after EINTR or a poll timeout never
    // extends the deadline; under 1 ms left counts as none.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

std::string argumentListText(const std::vector<std::string>& arguments) {
  std::string text = "[";
  // The first item gets no separator: {"a", "b"} becomes "[a, b]".
  for (size_t i = 0; i < arguments.size(); ++i) text += (i ? ", " : "") + controlEscaped(arguments[i]);
  return text + "]";
}

fs::path instanceSocketFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative XDG_RUNTIME_DIR is ignored; the fallback is per user, e.g. /tmp/kalvex-os-1000 for
  // effective uid 1000.
  if (runtime && fs::path(runtime).is_absolute()) return fs::path(runtime) / "kalvex-os";
  return fs::path("/tmp") / ("kalvex-os-" + std::to_string(::geteuid()));
}

// Accepts hand-overs on its own thread, so that a busy service loop never keeps a later start
// waiting; each accepted list is passed to `deliver`.
class InstanceController::Listener {
 public:
  Listener(const fs::path& socketPath, std::function<void(std::vector<std::string>)> deliver)
      : path_(socketPath), deliver_(std::move(deliver)), acceptor_(io_) {
    // Only the lock holder gets here, so a socket left at this path is a dead instance's.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
      // Anything other than a socket at the path is refused rather than removed.
      if (!S_ISSOCK(st.st_mode)) throw std::runtime_error(path_.string() + " exists and is not a socket");
      if (::unlink(path_.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "Cannot remove the stale socket " + path_.string());
      }
    }
    const local::endpoint endpoint(path_.string());
    acceptor_.open(endpoint.protocol());
    acceptor_.bind(endpoint);
    ::chmod(path_.c_str(), 0600);
    acceptor_.listen();
    // The accept loop is queued before the thread starts, so io_.run() has work and does not
    // return at once.
    asio::co_spawn(io_, accept(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Listener() {
    // stop() makes run() return so that join can finish; the socket file is removed only after the
    // thread has ended.
    io_.stop();
    if (thread_.joinable()) thread_.join();
    ::unlink(path_.c_str());
  }

 private:
  // At most this many hand-overs are served at once; later connections are closed at once.
  static constexpr int kMaxClients = 64;
  // How long accepting pauses after it failed: out of descriptors, an immediate retry fails
  // again and would spin a core.
  static constexpr std::chrono::milliseconds kAcceptPause{100};

  asio::awaitable<void> accept() {
    bool failing = false;
    for (;;) {
      boost::system::error_code error;
      local::socket socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, error));
      // operation_aborted means the acceptor was closed, which ends the loop; any other error
      // pauses for kAcceptPause, and the pause can be aborted the same way.
      if (error == asio::error::operation_aborted) co_return;
      if (error) {
        // Said once per run of failures, not once per try.
        if (!failing) reportError("cannot accept a hand-over, pausing: " + error.message());
        failing = true;
        asio::steady_timer pause(io_, kAcceptPause);
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
        if (error == asio::error::operation_aborted) co_return;
        continue;
      }
      failing = false;
      // The refused socket leaves scope on continue, which closes the connection without an
      // answer.
      if (clients_ >= kMaxClients) continue;  // the socket closes here
      asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(local::socket socket) {
    // Leave undoes the increment on every exit, including the early co_return after a refused
    // peer.
    ++clients_;
    struct Leave {
      int& clients;
      ~Leave() { --clients; }
    } leave{clients_};
    const auto peer = peerUser(socket.native_handle());
    // The peer's user is checked before anything is read, so a message from another user is never
    // parsed.
    if (!peer || *peer != ::geteuid()) {
      reportError("refused a hand-over from another user");
      co_return;
    }
    // One deadline of kAnswerTimeout covers both the read and the answer's write.
    asio::steady_timer deadline(io_, kAnswerTimeout);
    closeOnExpiry(deadline, socket);
    std::string message;
    boost::system::error_code error;
    co_await asio::async_read(socket, asio::dynamic_buffer(message, kMaxMessageBytes + 1),
                              asio::redirect_error(asio::use_awaitable, error));
    std::string answer = "ok\n";
    std::vector<std::string> arguments;
    bool accepted = false;
    // eof counts as success: the sender ends its message by shutting down its write side. On any
    // other error no answer is written.
    if (error && error != asio::error::eof) {
      answer.clear();
      // A connection that sent nothing in time is simply closed: no line for each.
      if (deadline.expiry() > asio::steady_timer::clock_type::now()) {
        reportError("a hand-over was not finished: " + error.message());
      }
    } else {
      try {
        arguments = readArgumentList(message);
        accepted = true;
      } catch (const std::exception& e) {
        answer = std::string("error: ") + e.what() + "\n";
        reportError(std::string("refused a hand-over: ") + e.what());
      }
    }
    if (!answer.empty()) {
      co_await asio::async_write(socket, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, error));
    }
    deadline.cancel();
    // The answer is written before deliver runs, so the sender gets "ok\n" before the callback
    // does its work.
    if (accepted) deliver_(std::move(arguments));
  }

  fs::path path_;
  std::function<void(std::vector<std::string>)> deliver_;
  asio::io_context io_;
  local::acceptor acceptor_;
  int clients_ = 0;  // hand-overs being served; only the listener's thread touches it
  std::thread thread_;
};

InstanceController& InstanceController::instance() {
  // Built on the first call, with the data folder that DirectoryFinder gives at that moment.
  static InstanceController controller(DirectoryFinder::instance().data(), instanceSocketFolder());
  return controller;
}

InstanceController::InstanceController(fs::path dataDirectory, fs::path socketFolder)
    : dataDirectory_(std::move(dataDirectory)),
      socketFolder_(std::move(socketFolder)),
      socketPath_(socketFolder_ / socketName(dataDirectory_)) {}

InstanceController::~InstanceController() {
  listener_.reset();  // the socket goes while the lock is still held
  lock_.reset();
}

// Returns false only after a successful hand-over; a HandOverError from handOver propagates. A
// failure to listen still returns true.
bool InstanceController::checkFirstInstance(const std::vector<std::string>& arguments) {
  try {
    lock_ = std::make_unique<DataDirectoryLock>(dataDirectory_);
  } catch (const DataDirectoryBusyError& busy) {
    handOver(arguments, busy);
    return false;
  }
  try {
    ensurePrivateFolder(socketFolder_);
    listener_ = std::make_unique<Listener>(socketPath_, [this](std::vector<std::string> list) { deliver(std::move(list)); });
  } catch (const std::exception& e) {
    // The lock alone still keeps a second service off the store; later starts just cannot hand over.
    reportError(std::string("cannot listen for later starts: ") + e.what());
  }
  return true;
}

void InstanceController::stopListening() { listener_.reset(); }

void InstanceController::onSecondInstance(Callback callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
}

void InstanceController::setExecutor(Executor executor) {
  std::lock_guard lock(mutex_);
  executor_ = std::move(executor);
}

// The callback and executor are copied under the mutex and run outside it, so a callback may
// register a new one without deadlock. With no callback, a list that was already acknowledged is
// dropped.
void InstanceController::deliver(std::vector<std::string> arguments) {
  Callback callback;
  Executor executor;
  {
    std::lock_guard lock(mutex_);
    callback = callback_;
    executor = executor_;
  }
  if (!callback) return;
  auto call = [callback, arguments = std::move(arguments)]() mutable {
    try {
      callback(std::move(arguments));
    } catch (const std::exception& e) {
      // A throwing callback is reported and swallowed, so one bad list does not end the listener's
      // thread or the executor.
      reportError(e.what());
    }
  };
  if (executor) {
    executor(std::move(call));
  } else {
    // Without an executor the callback runs on the listener's thread.
    call();
  }
}

void InstanceController::handOver(const std::vector<std::string>& arguments, const DataDirectoryBusyError& busy) const {
  // Invalid UTF-8 in an argument is replaced rather than thrown on, and the sender checks the same
  // size limit the listener enforces.
  const std::string message = Json(arguments).dump(-1, ' ', false, Json::error_handler_t::replace);
  if (message.size() > kMaxMessageBytes) {
    throw HandOverError(std::string(busy.what()) + "; the arguments are too long to pass to it (" +
                        std::to_string(message.size()) + " bytes, at most " + std::to_string(kMaxMessageBytes) + ")");
  }
  const std::string noAnswer = std::string(busy.what()) + ", but it did not take the arguments within " +
                               std::to_string(kAnswerTimeout.count() / 1000) + " s (" + socketPath_.string() +
                               "); no second service is started";
  // One deadline spans every connect retry, the send and the wait for the answer.
  const auto deadline = Clock::now() + kAnswerTimeout;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that does not fit sun_path with its terminator is reported as no answer.
  if (socketPath_.string().size() >= sizeof address.sun_path) throw HandOverError(noAnswer);
  std::strcpy(address.sun_path, socketPath_.c_str());

  // The loop repeats only after a connect that may succeed later; every other path returns or
  // throws.
  for (;;) {
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) throw std::system_error(errno, std::generic_category(), "Cannot make a socket");
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      // The first may not be listening yet (it has only just taken the lock): try again shortly.
      if (errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN) {
        // Retries every 50 ms; the sleep is skipped when it would run past the deadline.
        if (Clock::now() + std::chrono::milliseconds(50) >= deadline) throw HandOverError(noAnswer);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      throw HandOverError(noAnswer + ": " + std::strerror(errno));
    }
    const auto peer = peerUser(socket.get());
    // The peer is checked before anything is sent, so the arguments reach only a process of the
    // same user.
    if (!peer || *peer != ::geteuid()) {
      throw HandOverError(socketPath_.string() + " belongs to another user; not handing the arguments over");
    }
    for (size_t sent = 0; sent < message.size();) {
      if (!waitReady(socket.get(), POLLOUT, deadline)) throw HandOverError(noAnswer);
      // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE; on EAGAIN or EINTR nothing
      // is counted and waitReady is called again.
      const ssize_t n = ::send(socket.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) throw HandOverError(noAnswer + ": " + std::strerror(errno));
      if (n > 0) sent += static_cast<size_t>(n);
    }
    ::shutdown(socket.get(), SHUT_WR);
    std::string answer;
    for (;;) {
      if (!waitReady(socket.get(), POLLIN, deadline)) throw HandOverError(noAnswer);
      char buffer[512];
      const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
      if (n == 0) break;
      if (n < 0 && errno != EAGAIN && errno != EINTR) throw HandOverError(noAnswer + ": " + std::strerror(errno));
      if (n > 0) answer.append(buffer, static_cast<size_t>(n));
      // The answer is capped a little past 4096 bytes so that a peer that never closes cannot grow
      // it without limit.
      if (answer.size() > 4096) break;
    }
    if (answer == "ok\n") return;
    if (answer.starts_with("error: ")) {
      // The reason is the text after "error: " up to the first newline: "error: the message is not
      // JSON\n" gives "the message is not JSON".
      throw HandOverError("The running Kalvex OS refused the arguments: " +
                          controlEscaped(answer.substr(7, answer.find('\n') - 7)));
    }
    // Anything else, including an empty answer from a listener that closed without writing, counts
    // as no answer.
    throw HandOverError(noAnswer);
  }
}

bool isFirstInstance(const std::vector<std::string>& arguments) {
  // Both free functions act on the process-wide controller from instance().
  return InstanceController::instance().checkFirstInstance(arguments);
}

void onSecondInstance(InstanceController::Callback callback) {
  InstanceController::instance().onSecondInstance(std::move(callback));
}

}  // namespace kalvex::service
