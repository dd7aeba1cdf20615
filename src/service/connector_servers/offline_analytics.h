// The analytics events whose send failed, kept in memory until the network returns.
//
// One queue per process, shared by every connector. It holds at most `capacity` events: past
// that the oldest is dropped (with a log line), so an analytics service that stays away cannot
// grow the service without bound. A replay sends the queue in order, one event at a time; at the
// first failure the unsent events go back to the front, ahead of events queued meanwhile. Only
// one replay runs at a time: a replay asked for while one runs makes that one go round again
// once it has sent everything, so events queued meanwhile are not left behind.
//
// Lives on the service loop like every stream: no locks.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include "analytics/model/tracked_segment_event.h"
#include "server/http/asio.h"

namespace kalvex::service {

class OfflineAnalytics {
 public:
  static constexpr size_t kCapacity = 1000;
  // Sends one event; a failure is raised.
  using Send = std::function<server::Task<void>(const analytics::TrackedSegmentEvent&)>;

  explicit OfflineAnalytics(size_t capacity = kCapacity) : capacity_(capacity) {}

  // The queue of the process.
  static OfflineAnalytics& instance();

  // At the back; the oldest event is dropped when the queue is full.
  void enqueue(analytics::TrackedSegmentEvent event);
  const std::deque<analytics::TrackedSegmentEvent>& events() const { return events_; }
  bool replaying() const { return replaying_; }

  // Sends the queued events in order until one fails (see above).
  server::Task<void> replay(Send send);

 private:
  void dropOverflow();

  size_t capacity_;
  std::deque<analytics::TrackedSegmentEvent> events_;
  bool replaying_ = false;
  bool again_ = false;
};

}  // namespace kalvex::service
