/*
 * Checks Subject and ReplaySubject: a cancelled Subscription stops delivery at once, even to a
 * listener later in the same emit. An error goes to the error callback and later values still
 * arrive. A ReplaySubject gives a new listener only its latest value.
 */
#include "common/stream.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvex {
namespace {

TEST(Stream, CancelStopsEmissionsAtOnceEvenMidEmission) {
  Subject<int> s;
  std::vector<std::string> seen;
  Subscription second;
  Subscription first = s.subscribe([&](int v) {
    seen.push_back("a" + std::to_string(v));
    // Cancelling b while emit(1) is still running keeps b from ever seeing 1, so "b1" never
    // appears.
    second.cancel();
  });
  second = s.subscribe([&](int v) { seen.push_back("b" + std::to_string(v)); });
  s.emit(1);
  first.cancel();
  s.emit(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"a1"}));
  EXPECT_EQ(s.listenerCount(), 0u);
}

TEST(Stream, ErrorsAreEventsAndTheStreamGoesOn) {
  Subject<int> s;
  int values = 0, errors = 0;
  auto sub = s.subscribe([&](int) { ++values; }, [&](std::exception_ptr) { ++errors; });
  s.emit(1);
  s.error(std::make_exception_ptr(std::runtime_error("x")));
  s.emit(2);
  EXPECT_EQ(values, 2);
  EXPECT_EQ(errors, 1);
}

TEST(Stream, ReplaySubjectHandsTheLastValueToNewListeners) {
  ReplaySubject<std::string> s;
  std::vector<std::string> early, late;
  auto a = s.subscribe([&](const std::string& v) { early.push_back(v); });
  auto none = s.subscribe([&](const std::string& v) { late.push_back(v); });
  EXPECT_TRUE(late.empty());  // nothing to replay yet
  none.cancel();
  s.emit("x");
  s.emit("y");
  auto b = s.subscribe([&](const std::string& v) { late.push_back(v); });
  EXPECT_EQ(early, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(late, (std::vector<std::string>{"y"}));
}

}  // namespace
}  // namespace kalvex
