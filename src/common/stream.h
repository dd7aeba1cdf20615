// Streams on the service loop: subscribe, emit, cancel.
//
// Single-threaded: every call happens on the one service loop (post to it from elsewhere).
// A listener cancelled while an emission is under way receives nothing more, not even the rest
// of that emission. A ReplaySubject hands its last value to each new listener.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kalvex {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      cancel();
      cancel_ = std::exchange(o.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() = default;  // dropping a handle does not cancel; call cancel()

  void cancel() {
    if (auto c = std::exchange(cancel_, nullptr)) c();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <class T>
class Subject {
 public:
  using OnValue = std::function<void(const T&)>;
  using OnError = std::function<void(std::exception_ptr)>;

  Subject() : state_(std::make_shared<State>()) {}

  Subscription subscribe(OnValue onValue, OnError onError = nullptr) {
    auto listener = std::make_shared<Listener>(Listener{std::move(onValue), std::move(onError), true});
    state_->listeners.push_back(listener);
    onSubscribed(*listener);
    std::weak_ptr<State> weakState = state_;
    std::weak_ptr<Listener> weakListener = listener;
    return Subscription([weakState, weakListener] {
      auto l = weakListener.lock();
      if (!l) return;
      l->active = false;
      if (auto s = weakState.lock()) std::erase(s->listeners, l);
    });
  }

  void emit(const T& value) {
    remember(value);
    for (const auto& l : snapshot()) {
      if (l->active) l->onValue(value);
    }
  }

  // Errors are events: the stream goes on afterwards.
  void error(std::exception_ptr e) {
    for (const auto& l : snapshot()) {
      if (l->active && l->onError) l->onError(e);
    }
  }

  size_t listenerCount() const { return state_->listeners.size(); }

 protected:
  struct Listener {
    OnValue onValue;
    OnError onError;
    bool active;
  };
  virtual void onSubscribed(Listener&) {}
  virtual void remember(const T&) {}

 private:
  struct State {
    std::vector<std::shared_ptr<Listener>> listeners;
  };
  std::vector<std::shared_ptr<Listener>> snapshot() const { return state_->listeners; }
  std::shared_ptr<State> state_;
};

template <class T>
class ReplaySubject : public Subject<T> {
 public:
  const std::optional<T>& last() const { return last_; }

 protected:
  using typename Subject<T>::Listener;
  void onSubscribed(Listener& l) override {
    if (last_) l.onValue(*last_);
  }
  void remember(const T& value) override { last_ = value; }

 private:
  std::optional<T> last_;
};

}  // namespace kalvex
