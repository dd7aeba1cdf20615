// Many lists of shares at once on a real store: each list reads from a view of the store of its
// own, and a view's connection keeps its handle on the store file until the process's last
// connection closes (SQLite in WAL mode). Views taken in turn keep those handles few; views taken
// for every waiting request at once leave hundreds open for good.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/labels/label_checks.h"

namespace kalvex::server {
namespace {

using testing::body;
using testing::LabelsService;

// This process's open handles on the store file itself (not its journal files).
size_t handlesOn(const std::filesystem::path& store) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkEc;
    const auto target = std::filesystem::read_symlink(fd.path(), linkEc);
    if (!linkEc && target == store) ++n;
  }
  return n;
}

TEST(ShareListHandles, ConcurrentListsLeaveFewHandlesOnTheStore) {
  LabelsService s;
  s.onLoop([](LabelsService::Facades& f, database::Database&) {
    return f.currentUser.create("user-1");
  });
  constexpr int kShares = 300;
  for (int i = 0; i < kShares; ++i) {
    const std::string id = "a" + std::to_string(i);
    s.seedAsset(id);
    ASSERT_EQ(s.call("POST", "/shares/create", s.call("GET", "/asset/" + id).body).status, 200);
  }
  const auto store = std::filesystem::canonical(s.storeFile());
  const size_t before = handlesOn(store);

  constexpr int kLists = 100;
  std::vector<testing::HttpResult> answers(kLists);
  std::vector<std::thread> callers;
  for (int i = 0; i < kLists; ++i) {
    callers.emplace_back([&, i] {
      answers[i] = testing::httpCall(s.port(), "GET", "/shares", {}, "", std::chrono::seconds(60));
    });
  }
  for (auto& c : callers) c.join();
  for (const auto& a : answers) {
    ASSERT_EQ(a.status, 200);
    ASSERT_EQ(body(a)["iterable"].size(), static_cast<size_t>(kShares));
  }
  // About four with views taken in turn; about five hundred with a view per waiting list.
  EXPECT_LE(handlesOn(store), before + 16) << "handles before the lists: " << before;
}

}  // namespace
}  // namespace kalvex::server
