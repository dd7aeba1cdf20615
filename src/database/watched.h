// A watched query: listening runs the query and emits its result; every committed change of the
// watched table emits a fresh result (merged per loop turn). A failing query is an error event
// and the stream goes on. Cancelling the subscription stops emissions at once.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/stream.h"
#include "database/change_tracker.h"

namespace kalvex::database {

template <class T>
class Watched {
 public:
  Watched(std::shared_ptr<ChangeTracker> tracker, std::string table, std::function<T()> query)
      : tracker_(std::move(tracker)), table_(std::move(table)), query_(std::move(query)) {}

  Subscription subscribe(typename Subject<T>::OnValue onValue, typename Subject<T>::OnError onError = nullptr) {
    auto subject = std::make_shared<Subject<T>>();
    auto inner = std::make_shared<Subscription>(subject->subscribe(std::move(onValue), std::move(onError)));
    auto watch = tracker_->add(table_, [subject, query = query_] {
      std::optional<T> result;
      try {
        result = query();
      } catch (...) {
        subject->error(std::current_exception());
        return;
      }
      subject->emit(*result);
    });
    tracker_->post(watch);
    return Subscription([weakTracker = std::weak_ptr<ChangeTracker>(tracker_), watch, inner] {
      watch->active = false;
      if (auto t = weakTracker.lock()) t->remove(watch);
      inner->cancel();
    });
  }

 private:
  std::shared_ptr<ChangeTracker> tracker_;
  std::string table_;
  std::function<T()> query_;
};

}  // namespace kalvex::database
