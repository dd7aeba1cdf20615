// The crash-report client: breadcrumbs, a scope (user and tags), and exception capture sent as a
// JSON event to the project's store endpoint named by the DSN setting.
//
// Off until init() is given a DSN: then breadcrumbs are kept nowhere and captures return no
// identifier. Capture returns the event identifier at once; the event is sent by one background
// sender, each send bounded by a timeout, so no caller ever waits on the network. The DSN is a
// secret: it is never logged and never put into an event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/json.h"
#include "service/crash_transport.h"

namespace kalvex::service {

// "<scheme>://<public key>@<host>[:port]/<project id>"
struct Dsn {
  std::string scheme;
  std::string publicKey;
  std::string host;  // with the port when the DSN names one
  std::string projectId;

  // Absent when `text` is not a DSN of that form.
  static std::optional<Dsn> parse(const std::string& text);
  std::string storeUrl() const;
  std::string authHeader() const;
};

class CrashReporter {
 public:
  static constexpr size_t kMaxBreadcrumbs = 100;
  static constexpr std::chrono::seconds kSendTimeout{5};

  // The process-wide reporter (off until init).
  static CrashReporter& instance();

  CrashReporter() = default;
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  // Turns reporting on when `dsn` is a valid DSN; otherwise it stays off and the log says why,
  // once, without the DSN's text. Returns whether reporting is on.
  bool init(const std::optional<std::string>& dsn, std::shared_ptr<CrashTransport> transport);
  bool enabled() const;

  void addBreadcrumb(const std::string& message);
  // Replaces the scope's user (an object such as {"ip_address": "{{auto}}"}).
  void setUser(Json user);
  void setTag(const std::string& key, const std::string& value);

  // Queues one event and returns its identifier (32 hex digits), or nothing when off.
  std::optional<std::string> captureException(const std::string& type, const std::string& message,
                                              const std::string& stackTrace = {});

  // Waits until every queued event was sent or given up (tests and orderly exits).
  void waitIdle();

  // The event as it would be sent (scope and breadcrumbs as they stand now).
  Json buildEvent(const std::string& eventId, const std::string& type, const std::string& message,
                  const std::string& stackTrace) const;

 private:
  void sendLoop();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Dsn> dsn_;
  std::shared_ptr<CrashTransport> transport_;
  std::deque<Json> breadcrumbs_;
  Json user_ = Json::object();
  Json tags_ = Json::object();
  std::deque<Json> outbox_;
  bool sending_ = false;
  bool stopping_ = false;
  std::thread sender_;
};

}  // namespace kalvex::service
