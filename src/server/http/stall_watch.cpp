#include "server/http/stall_watch.h"

#include <algorithm>
#include <utility>

#include "server/http/peer_reading.h"

namespace kalvex::server {

namespace {

// How often a waiting write looks whether the peer reads: often enough that the limit is kept
// to within this, rarely enough that the look costs the loop nothing (a reader that keeps up
// never makes a write wait this long).
constexpr std::chrono::milliseconds kPeerLook{200};

}  // namespace

struct StallWatch::State {
  State(asio::any_io_executor loop, int fd, std::chrono::milliseconds limit)
      : timer(std::move(loop)), peer(fd), limit(limit) {}
  asio::steady_timer timer;
  PeerReading peer;
  std::chrono::milliseconds limit;
  std::chrono::steady_clock::time_point progress;
  std::function<void()> stalled;
  uint64_t writes = 0;  // the write watched, for a timer that fires as its write ends
};

StallWatch::StallWatch(asio::any_io_executor loop, int fd, std::chrono::milliseconds limit)
    : state_(std::make_shared<State>(std::move(loop), fd, limit)) {}

StallWatch::~StallWatch() { end(); }

void StallWatch::begin(std::function<void()> stalled) {
  state_->stalled = std::move(stalled);
  state_->progress = std::chrono::steady_clock::now();
  look(state_, ++state_->writes);
}

void StallWatch::progressed() { state_->progress = std::chrono::steady_clock::now(); }

void StallWatch::end() {
  ++state_->writes;
  state_->stalled = nullptr;
  state_->timer.cancel();
}

void StallWatch::look(const std::shared_ptr<State>& state, uint64_t write) {
  const auto now = std::chrono::steady_clock::now();
  state->timer.expires_at(std::min(state->progress + state->limit, now + kPeerLook));
  // The watch may go while the timer waits (its write ended with the connection).
  state->timer.async_wait([weak = std::weak_ptr<State>(state), write](beast::error_code ec) {
    auto state = weak.lock();
    if (ec || !state || state->writes != write) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - state->progress >= kPeerLook && state->peer.readSinceLastLook()) state->progress = now;
    if (now - state->progress < state->limit) {
      look(state, write);
      return;
    }
    ++state->writes;
    if (auto stalled = std::exchange(state->stalled, nullptr)) stalled();
  });
}

}  // namespace kalvex::server
