/*
 * Reports exceptions to the endpoint a DSN names. captureException builds an event with the
 * current user, tags and recent breadcrumbs and queues it. One sender thread, started by init,
 * posts queued events one at a time through the transport. All shared state sits under one mutex,
 * and changed_ wakes both the sender and waitIdle. Without a valid DSN, breadcrumbs and captures
 * are dropped.
 */
#include "service/crash_reporter.h"

#include <regex>

#include "common/date_time.h"
#include "database/uuid.h"
#include "service/env_conf.h"
#include "service/logger.h"

namespace kalvex::service {

std::optional<Dsn> Dsn::parse(const std::string& text) {
  // Accepts http or https, an alphanumeric key, a host with an optional port, and a numeric
  // project id as the whole path; anything else, a trailing slash included, yields nullopt.
  static const std::regex form(R"(^(https?)://([0-9A-Za-z]+)@([A-Za-z0-9.\-]+(?::[0-9]+)?)/([0-9]+)$)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return std::nullopt;
  return Dsn{m[1], m[2], m[3], m[4]};
}

// The port, when given, is part of host and so stays in the URL.
std::string Dsn::storeUrl() const { return scheme + "://" + host + "/api/" + projectId + "/store/"; }

std::string Dsn::authHeader() const {
  return "Sentry sentry_version=7, sentry_client=kalvex-os/1.0, sentry_key=" + publicKey;
}

CrashReporter& CrashReporter::instance() {
  // Never destroyed: loggers on other threads may still add breadcrumbs while the process ends.
  static auto* reporter = new CrashReporter();
  return *reporter;
}

CrashReporter::~CrashReporter() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the lock before the notify, so the sender cannot miss it between its
    // check and its wait.
    stopping_ = true;
  }
  changed_.notify_all();
  if (sender_.joinable()) sender_.join();
}

bool CrashReporter::init(const std::optional<std::string>& dsnText,
                         std::shared_ptr<CrashTransport> transport) {
  std::optional<Dsn> dsn = dsnText ? Dsn::parse(*dsnText) : std::nullopt;
  if (!dsnText) {
    logger().info("Crash reporting is off: no sentryDsn is set");
  } else if (!dsn) {
    logger().warning(EnvConf::ignoredSettingText("sentryDsn", *dsnText, "a valid DSN", "crash reporting is off"));
  }
  std::lock_guard lock(mutex_);
  dsn_ = std::move(dsn);
  transport_ = std::move(transport);
  // Calling init again replaces the DSN and transport, but the sender thread is started only once.
  if (dsn_ && !sender_.joinable()) sender_ = std::thread([this] { sendLoop(); });
  return dsn_.has_value();
}

bool CrashReporter::enabled() const {
  std::lock_guard lock(mutex_);
  return dsn_.has_value();
}

void CrashReporter::addBreadcrumb(const std::string& message) {
  std::lock_guard lock(mutex_);
  if (!dsn_) return;
  breadcrumbs_.push_back(Json{{"timestamp", DateTime::now().toIso()}, {"message", message}});
  // Keeps the newest kMaxBreadcrumbs; past that, the oldest goes.
  if (breadcrumbs_.size() > kMaxBreadcrumbs) breadcrumbs_.pop_front();
}

void CrashReporter::setUser(Json user) {
  std::lock_guard lock(mutex_);
  user_ = std::move(user);
}

void CrashReporter::setTag(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  tags_[key] = value;
}

Json CrashReporter::buildEvent(const std::string& eventId, const std::string& type,
                               const std::string& message, const std::string& stackTrace) const {
  Json exception{{"type", type}, {"value", message}};
  Json crumbs = Json::array();
  // Breadcrumbs are copied at capture time, so later ones do not join this event.
  for (const auto& crumb : breadcrumbs_) crumbs.push_back(crumb);
  Json event{{"event_id", eventId},
             {"timestamp", DateTime::now().toIso()},
             {"platform", "native"},
             {"level", "error"},
             {"logger", "kalvex-os"},
             {"user", user_},
             {"tags", tags_},
             {"breadcrumbs", Json{{"values", crumbs}}},
             {"exception", Json{{"values", Json::array({exception})}}}};
  if (!stackTrace.empty()) event["extra"] = Json{{"stack_trace", stackTrace}};
  return event;
}

std::optional<std::string> CrashReporter::captureException(const std::string& type,
                                                           const std::string& message,
                                                           const std::string& stackTrace) {
  std::unique_lock lock(mutex_);
  if (!dsn_) return std::nullopt;
  std::string eventId = database::randomUuidV4();
  // The event id is a v4 UUID with its dashes removed.
  std::erase(eventId, '-');
  outbox_.push_back(buildEvent(eventId, type, message, stackTrace));
  // Unlocked before notifying, so the woken sender finds the mutex free.
  lock.unlock();
  changed_.notify_all();
  return eventId;
}

void CrashReporter::waitIdle() {
  std::unique_lock lock(mutex_);
  // Returns once the queue is drained and nothing is in flight, or at once when no sender thread
  // exists, so it never waits with reporting off.
  changed_.wait(lock, [&] { return (outbox_.empty() && !sending_) || !sender_.joinable(); });
}

void CrashReporter::sendLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || !outbox_.empty(); });
    // Stopping takes priority: events still queued are abandoned.
    if (stopping_) return;
    Json event = std::move(outbox_.front());
    // The event leaves the queue before the post, and a failed send is not retried.
    outbox_.pop_front();
    sending_ = true;
    const std::string url = dsn_->storeUrl();
    const std::map<std::string, std::string> headers{{"Content-Type", "application/json"},
                                                     {"X-Sentry-Auth", dsn_->authHeader()}};
    // The URL, headers and transport are copied under the lock so the post runs unlocked, while
    // captures and breadcrumbs go on.
    auto transport = transport_;
    lock.unlock();
    std::string failure;
    try {
      const int status = transport->post(url, headers, event.dump(), kSendTimeout);
      // Any status outside 200 to 299 counts as a failure.
      if (status < 200 || status > 299) failure = "status " + std::to_string(status);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // Not through the logger: a crash-report line would become a breadcrumb of the next report.
    if (!failure.empty()) std::fprintf(stdout, "Crash report not sent: %s\n", failure.c_str());
    lock.lock();
    // Cleared and notified so that waitIdle can return once the queue is also empty.
    sending_ = false;
    changed_.notify_all();
  }
}

}  // namespace kalvex::service
