// A collection's body hands its pieces over whole to a writer that makes them itself (a stream
// message's socket) only while that loses nothing: before any piece was asked of it, and when no
// copy of its text is written as it goes (the console's copy of a listing).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/assets/collection_body.h"
#include "server/assets/joined_texts.h"

namespace kalvex::server {
namespace {

std::shared_ptr<const BodyPieces> twoTexts() {
  // A piece a text: more than one piece to ask for.
  return std::make_shared<const JoinedTexts>(std::vector<std::string>{"\"a\"", "\"b\""}, 1);
}

std::string joined(const BodyPieces& pieces) {
  std::string text;
  for (size_t i = 0; i < pieces.count(); ++i) pieces.text(i, text);
  return text;
}

// Runs `task` on `io` to its end.
template <class T>
T runOn(asio::io_context& io, Task<T> task) {
  std::optional<T> out;
  auto guard = asio::make_work_guard(io);
  asio::co_spawn(io, std::move(task), [&](std::exception_ptr failure, T value) {
    if (failure) ADD_FAILURE() << "the task failed";
    out = std::move(value);
    guard.reset();
  });
  io.run();
  io.restart();
  return std::move(*out);
}

TEST(CollectionBody, HandsItsPiecesOverOnlyBeforeAnyIsAskedForAndWithoutACopy) {
  asio::io_context io;
  SerialWorker worker(io.get_executor());

  CollectionBody handed(worker, twoTexts());
  const std::shared_ptr<const BodyPieces> pieces = handed.handOver();
  ASSERT_TRUE(pieces);
  EXPECT_EQ(joined(*pieces), R"({"iterable":["a","b"]})");
  EXPECT_FALSE(handed.handOver()) << "handed over twice";
  EXPECT_FALSE(runOn(io, handed.next())) << "a piece after the whole was handed over";

  CollectionBody read(worker, twoTexts());
  EXPECT_EQ(runOn(io, read.next()), std::optional<std::string>(R"({"iterable":["a")"));
  EXPECT_FALSE(read.handOver()) << "handed over after a piece was given";

  std::string copied;  // written on the worker; read once its end has come
  std::atomic<bool> ended{false};
  {
    CollectionBody copying(worker, storage::AssetsDatabaseFacade::SnapshotParts{}, CollectionFrame{},
                           TextCopy{.write =
                                        [&](std::string_view text) {
                                          copied += text;
                                          if (text == ">") ended = true;
                                        },
                                    .before = "<",
                                    .after = ">"});
    EXPECT_FALSE(copying.handOver()) << "handed over with a copy to write";
  }
  // The copy of the pieces never asked for is written on the worker when the body goes.
  auto guard = asio::make_work_guard(io);  // the outcome comes from the worker's thread
  for (int i = 0; i < 500 && !ended; ++i) io.run_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(ended);
  EXPECT_EQ(copied, R"(<{"iterable":[]}>)");
}

}  // namespace
}  // namespace kalvex::server
