/*
 * Shows client notifications through a NotificationBus and routes clicks back to the reactions
 * callback. Bus work runs as jobs handed to the bus. Each result, and each bus event, comes back
 * as a post to the executor through a LoopFuture or a handler. State holds the connection future,
 * the rate limit and two maps that link client ids and server ids both ways, pruned to
 * options.remembered entries. Bus events hold only a weak pointer to State, so events that arrive
 * after it is destroyed are dropped. send throws unless connect was started first.
 */
#include "service/desktop_notifications.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <iostream>

#include "common/loop/loop_future.h"
#include "service/notification_bus.h"

namespace kalvex::service {

namespace asio = server::asio;
using server::LoopFuture;
using server::Task;

namespace {

struct Sent {
  uint32_t id = 0;
  std::string error;
};

// Closures handed to the bus thread are built here, outside coroutine bodies (GCC 12 mishandles
// capturing closures made inside them). Results travel back to the loop by posting.
template <class T>
std::function<void(T)> postTo(asio::any_io_executor executor, LoopFuture<T> future) {
  // setValue runs inside a posted handler, so the future completes on the executor and not on the
  // bus's thread that called this.
  return [executor, future](T value) mutable {
    asio::post(executor, [future, value = std::move(value)]() mutable { future.setValue(std::move(value)); });
  };
}

NotificationBus::Job showJob(core::Notification notification, uint32_t replaces, std::function<void(Sent)> done) {
  return [notification = std::move(notification), replaces, done = std::move(done)](NotificationBus& bus) {
    Sent sent;
    try {
      const auto capabilities = bus.capabilities();
      // Markup is used only when the server lists "body-markup" among its capabilities. A throw
      // here or in notify becomes the error text.
      const bool markup = std::find(capabilities.begin(), capabilities.end(), "body-markup") != capabilities.end();
      sent.id = bus.notify(notifyRequestOf(notification, markup, replaces));
    } catch (const std::exception& e) {
      sent.error = e.what();
    }
    // done runs on success and failure alike, so the awaiting send gets a result either way.
    done(std::move(sent));
  };
}

Task<void> react(DesktopNotifications::Reactions reactions, std::optional<std::string> payload) {
  try {
    co_await reactions(std::move(payload));
  } catch (const std::exception& e) {
    // One failed reaction ends only itself; later clicks are still handled.
    spdlog::error("The reaction to a notification click failed: {}", e.what());
  }
}

}  // namespace

struct DesktopNotifications::State {
  struct Shown {
    int64_t clientId;
    std::optional<std::string> payload;
    uint64_t order;
  };

  asio::any_io_executor executor;
  Reactions reactions;
  Options options;
  SendRateLimit limit;
  std::optional<LoopFuture<std::string>> connection;  // "" once connected, else the reason
  std::unique_ptr<NotificationBus> bus;
  std::map<int64_t, uint32_t> serverIds;  // client id -> the server's id
  std::map<uint32_t, Shown> shown;        // the server's id -> what was shown
  uint64_t sequence = 0;

  State(asio::any_io_executor executor, Reactions reactions, Options options)
      : executor(std::move(executor)),
        reactions(std::move(reactions)),
        options(options),
        limit(options.maxSends, options.sendWindow) {}

  void forget(uint32_t serverId) {
    const auto it = shown.find(serverId);
    if (it == shown.end()) return;
    const auto client = serverIds.find(it->second.clientId);
    // The client entry is dropped only while it still points at this server id; a client id that
    // moved on to a newer id keeps its entry.
    if (client != serverIds.end() && client->second == serverId) serverIds.erase(client);
    shown.erase(it);
  }

  void remember(int64_t clientId, uint32_t serverId, std::optional<std::string> payload) {
    // When the server gives a new id for a client id already shown, the old id's record is
    // forgotten so that it no longer reacts to clicks.
    if (const auto earlier = serverIds.find(clientId); earlier != serverIds.end() && earlier->second != serverId) {
      forget(earlier->second);
    }
    serverIds[clientId] = serverId;
    shown[serverId] = Shown{clientId, std::move(payload), ++sequence};
    // Evicts the entry with the smallest order, that is the earliest remembered. With remembered =
    // 256, the 257th notification forgets the first one. Each pass scans all of shown.
    while (shown.size() > options.remembered) {
      const auto oldest = std::min_element(shown.begin(), shown.end(),
                                           [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
      forget(oldest->first);
    }
  }

  void onAction(uint32_t serverId, const std::string& action) {
    const auto it = shown.find(serverId);
    // Only the default action counts, and only for ids in shown, so notifications from other
    // applications are ignored.
    if (it == shown.end() || action != NotifyRequest::kDefaultAction) return;
    // The reaction runs as its own detached coroutine with a copy of the payload, so a slow
    // reaction does not hold up later events.
    asio::co_spawn(executor, react(reactions, it->second.payload), asio::detached);
  }
};

namespace {

NotificationBus::Events eventsFor(std::weak_ptr<DesktopNotifications::State> weak, asio::any_io_executor executor) {
  NotificationBus::Events events;
  // Bus callbacks only post. The weak pointer is locked later on the executor, so an event that
  // arrives after State is gone does nothing.
  events.actionInvoked = [weak, executor](uint32_t id, std::string action) {
    asio::post(executor, [weak, id, action = std::move(action)] {
      if (auto state = weak.lock()) state->onAction(id, action);
    });
  };
  events.closed = [weak, executor](uint32_t id) {
    asio::post(executor, [weak, id] {
      if (auto state = weak.lock()) state->forget(id);
    });
  };
  return events;
}

std::string rateText(const SendRateLimit& limit) {
  // The window is truncated to whole seconds. The defaults give "at most 5 every 10 seconds.", and
  // a 1500 ms window would read "1 seconds".
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit.window()).count();
  return "Too many notifications: at most " + std::to_string(limit.count()) + " every " + std::to_string(seconds) +
         " seconds.";
}

}  // namespace

DesktopNotifications::DesktopNotifications(asio::any_io_executor executor, Reactions reactions, Options options)
    : state_(std::make_shared<State>(executor, std::move(reactions), options)) {
  // The bus is made after State exists because its event handlers hold a weak pointer to it.
  state_->bus = std::make_unique<NotificationBus>(eventsFor(state_, executor), options.busTimeout);
}

DesktopNotifications::DesktopNotifications(asio::any_io_executor executor, Reactions reactions)
    : DesktopNotifications(std::move(executor), std::move(reactions), Options{}) {}

DesktopNotifications::~DesktopNotifications() = default;

Task<void> DesktopNotifications::connect() {
  // The local shared_ptr keeps State alive across the awaits below.
  std::shared_ptr<State> state = state_;
  // Only the first call starts the connection. Later callers await the same future, which holds ""
  // on success.
  if (!state->connection) {
    state->connection.emplace();
    state->bus->connect(postTo(state->executor, *state->connection));
  }
  const std::string failure = co_await state->connection->get();
  if (!failure.empty()) throw NotificationBusError("Desktop notifications are unavailable: " + failure + ".");
}

Task<void> DesktopNotifications::send(const core::Notification& notification) {
  std::shared_ptr<State> state = state_;
  // Requires connect to have been started; it then awaits that same connection result.
  if (!state->connection) throw std::logic_error("Desktop notifications have not been initialized.");
  co_await connect();
  // The rate token is taken before the bus job, so a send that then fails still counts against the
  // limit.
  if (!state->limit.tryTake()) throw NotificationBusError(rateText(state->limit));

  const int64_t clientId = notification.id.get();
  const auto earlier = state->serverIds.find(clientId);
  // replaces is 0 when this client id has no remembered server id, and that id otherwise.
  const uint32_t replaces = earlier == state->serverIds.end() ? 0 : earlier->second;
  LoopFuture<Sent> sent;
  state->bus->run(showJob(notification, replaces, postTo(state->executor, sent)));
  const Sent result = co_await sent.get();
  if (!result.error.empty()) throw NotificationBusError("The notification was not shown: " + result.error + ".");
  // Remembered only after the server answered, so a failed send leaves the earlier mapping in
  // place.
  state->remember(clientId, result.id, notification.payload);
}

}  // namespace kalvex::service
