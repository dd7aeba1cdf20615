// The shared state's replaying subjects and the ways of reading them.
#include <gtest/gtest.h>

#include "server/runtime/state.h"
#include "server/support/loop_thread.h"

namespace kalvex::server {
namespace {

core::UserProfile user(std::string id) {
  core::UserProfile u{};
  u.id = std::move(id);
  return u;
}

TEST(State, SubjectsStartEmptyAndReplayTheLatestValue) {
  // One process-wide object; runs on the test thread as its loop.
  State& state = State::instance();
  EXPECT_EQ(&state, &State::instance());
  ASSERT_TRUE(state.user.last().has_value());
  EXPECT_FALSE(state.user.last()->has_value());  // current user before sign-in: empty, no wait
  EXPECT_EQ(*state.pkce.last(), nullptr);

  std::vector<std::string> order;
  auto a = state.pkce.subscribe([&](const std::shared_ptr<core::PKCE>& p) { order.push_back(p ? "pkce" : "no pkce"); });
  auto b = state.user.subscribe([&](const std::optional<core::UserProfile>& u) {
    order.push_back(u ? "user " + std::string(*u->id) : "no user");
  });
  auto record = std::make_shared<core::PKCE>();
  state.update(record, user("u1"));
  EXPECT_EQ(order, (std::vector<std::string>{"no pkce", "no user", "pkce", "user u1"}));

  // A later listener gets the latest value at once; the record is shared, not copied.
  std::shared_ptr<core::PKCE> seen;
  auto c = state.pkce.subscribe([&](const std::shared_ptr<core::PKCE>& p) { seen = p; });
  EXPECT_EQ(seen, record);
  a.cancel();
  b.cancel();
  c.cancel();
  state.update(nullptr, std::nullopt);
}

TEST(State, FirstWhereWaitsUntilAValuePasses) {
  testing::LoopThread loop;
  State& state = State::instance();
  auto waiting = loop.call([&] { return firstPresent(state.user); });
  EXPECT_FALSE(loop.call([&] { return waiting.done(); }));
  loop.call([&] {
    state.updateUser(user("u2"));
    return 0;
  });
  auto got = loop.run(waiting.get());
  EXPECT_EQ(*got->id, "u2");
  // Once a value is present, a new wait completes at once.
  EXPECT_TRUE(loop.call([&] { return firstPresent(state.user).done(); }));
  EXPECT_EQ(loop.call([&] { return state.user.listenerCount(); }), 0u);
  loop.call([&] {
    state.updateUser(std::nullopt);
    return 0;
  });
}

}  // namespace
}  // namespace kalvex::server
