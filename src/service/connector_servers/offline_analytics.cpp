/*
 * Holds analytics events whose send failed in one process-wide queue and sends them again in
 * order. enqueue appends, and past capacity_ drops the oldest first. replay drains a snapshot of
 * the queue through the given send, stops at the first failure, and puts the unsent back ahead of
 * events queued meanwhile. A replay called while one runs only sets again_.
 */
#include "service/connector_servers/offline_analytics.h"

#include <exception>
#include <string>
#include <vector>

#include "service/logger.h"

namespace kalvex::service {

OfflineAnalytics& OfflineAnalytics::instance() {
  static OfflineAnalytics queue;
  return queue;
}

void OfflineAnalytics::enqueue(analytics::TrackedSegmentEvent event) {
  events_.push_back(std::move(event));
  dropOverflow();
}

void OfflineAnalytics::dropOverflow() {
  size_t dropped = 0;
  // E.g. with capacity_ 3 and 5 events, the 2 oldest are dropped and one warning counts them.
  while (events_.size() > capacity_) {
    events_.pop_front();
    ++dropped;
  }
  if (dropped > 0) {
    logger().warning("The offline analytics queue is full (" + std::to_string(capacity_) + " events): dropped the " +
                     std::to_string(dropped) + " oldest");
  }
}

server::Task<void> OfflineAnalytics::replay(Send send) {
  if (replaying_) {
    again_ = true;
    co_return;
  }
  replaying_ = true;
  bool allSent = true;
  do {
    again_ = false;
    std::vector<analytics::TrackedSegmentEvent> pending(std::make_move_iterator(events_.begin()),
                                                        std::make_move_iterator(events_.end()));
    events_.clear();
    size_t sent = 0;
    for (; sent < pending.size(); ++sent) {
      bool failed = false;
      try {
        co_await send(pending[sent]);
      } catch (const std::exception& e) {
        logger().warning("Replaying queued analytics events stopped: a send failed", e);
        failed = true;
      }
      if (failed) break;
    }
    allSent = sent == pending.size();
    // The unsent go back in their order, ahead of what failed meanwhile.
    events_.insert(events_.begin(), std::make_move_iterator(pending.begin() + static_cast<std::ptrdiff_t>(sent)),
                   std::make_move_iterator(pending.end()));
    dropOverflow();
    if (sent > 0) logger().info("Sent " + std::to_string(sent) + " queued analytics events");
  } while (allSent && again_ && !events_.empty());
  again_ = false;
  replaying_ = false;
}

}  // namespace kalvex::service
