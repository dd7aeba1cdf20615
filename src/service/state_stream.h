// The state stream of the composition root: a broadcast of ServerState (or one error) with no
// initial value and no replay. Whenever the number of listeners goes from none to one, the
// first-listener hook runs (it starts the boot).
#pragma once

#include <functional>
#include <utility>

#include "common/stream.h"
#include "service/server_state.h"

namespace kalvex::service {

class StateStream {
 public:
  explicit StateStream(std::function<void()> onFirstListener)
      : onFirstListener_(std::move(onFirstListener)) {}

  Subscription listen(Subject<ServerState>::OnValue onValue,
                      Subject<ServerState>::OnError onError = nullptr) {
    const bool first = subject_.listenerCount() == 0;
    auto subscription = subject_.subscribe(std::move(onValue), std::move(onError));
    if (first && onFirstListener_) onFirstListener_();
    return subscription;
  }

  void add(const ServerState& state) { subject_.emit(state); }
  void addError(std::exception_ptr error) { subject_.error(error); }

 private:
  Subject<ServerState> subject_;
  std::function<void()> onFirstListener_;
};

}  // namespace kalvex::service
