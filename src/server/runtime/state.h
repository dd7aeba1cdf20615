// The process-wide shared request state: the sign-in state, the current user and internet
// connectivity, each in a replaying subject that starts with the empty value.
//
// Lives on the service loop like every stream. The PKCE record is shared: the sign-in handlers
// change it in place and publish it again; the user and the flag are published as values.
#pragma once

#include <memory>
#include <optional>

#include "common/stream.h"
#include "core/model/pkce.h"
#include "core/model/user_profile.h"
#include "common/loop/loop_future.h"

namespace kalvex::server {

class State {
 public:
  // The one instance; the first call creates it.
  static State& instance();

  ReplaySubject<std::shared_ptr<core::PKCE>> pkce;
  ReplaySubject<std::optional<core::UserProfile>> user;
  ReplaySubject<std::optional<bool>> connectivity;

  void updatePKCE(std::shared_ptr<core::PKCE> value) { pkce.emit(value); }
  void updateUser(std::optional<core::UserProfile> value) { user.emit(value); }
  // The PKCE first, then the user.
  void update(std::shared_ptr<core::PKCE> newPkce, std::optional<core::UserProfile> newUser) {
    updatePKCE(std::move(newPkce));
    updateUser(std::move(newUser));
  }

  State(const State&) = delete;
  State& operator=(const State&) = delete;

 private:
  State();
};

// The first value of the subject that passes the test: at once when the current value passes,
// otherwise when one is published.
template <class T, class Pred>
LoopFuture<T> firstWhere(Subject<T>& subject, Pred pred) {
  LoopFuture<T> result;
  auto subscription = std::make_shared<Subscription>();
  *subscription = subject.subscribe([result, subscription, pred](const T& value) mutable {
    if (result.done() || !pred(value)) return;
    result.setValue(value);
    subscription->cancel();
  });
  if (result.done()) subscription->cancel();  // the replayed value passed during subscribe
  return result;
}

// The first value that is not empty (a set pointer or optional).
template <class T>
LoopFuture<T> firstPresent(Subject<T>& subject) {
  return firstWhere(subject, [](const T& v) { return static_cast<bool>(v); });
}

}  // namespace kalvex::server
