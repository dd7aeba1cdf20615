#include "server/assets/collection_body.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "common/spread_work.h"

namespace kalvex::server {

unsigned CollectionPieces::helpers() { return sideHelpers(); }

CollectionPieces::CollectionPieces(const storage::AssetsDatabaseFacade::SnapshotParts& parts, size_t pieceBytes)
    : parts_(parts) {
  // One piece even for no asset: the opening and the closing.
  starts_.push_back(0);
  size_t bytes = 0;
  for (size_t i = 0; i < parts.texts.size(); ++i) {
    if (bytes >= pieceBytes) {
      starts_.push_back(i);
      bytes = 0;
    }
    bytes += storage::EncodedAssetCache::listedSize(*parts.texts[i]);
  }
}

void CollectionPieces::text(size_t i, std::string& out) const {
  storage::AssetsDatabaseFacade::appendEncodedRange(parts_, starts_[i], end(i), out);
}

CollectionBody::CollectionBody(SerialWorker& worker, storage::AssetsDatabaseFacade::SnapshotParts parts)
    : worker_(worker), made_(std::make_shared<const Made>(std::move(parts))) {}

LoopFuture<std::vector<std::string>> CollectionBody::makeBatch() {
  const unsigned helpers = CollectionPieces::helpers();
  const size_t count = std::min<size_t>(2 * (helpers + 1), made_->pieces.count() - next_);
  const size_t from = next_;
  next_ += count;
  return worker_.run([made = made_, from, count, helpers] {
    std::vector<std::string> batch(count);
    std::vector<std::exception_ptr> failures(count);
    spreadWork(count, helpers, [&](size_t i) {
      try {
        batch[i].reserve(kPieceBytes + kPieceBytes / 2);
        made->pieces.text(from + i, batch[i]);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    });
    // A piece that could not be made cuts the body there.
    for (const auto& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
    return batch;
  });
}

Task<std::optional<std::string>> CollectionBody::next() {
  if (ready_.empty() && !coming_ && next_ < made_->pieces.count()) coming_ = makeBatch();
  if (ready_.empty() && coming_) {
    LoopFuture<std::vector<std::string>> made = std::move(*coming_);
    coming_.reset();
    std::vector<std::string> batch = co_await made.take();
    for (auto& piece : batch) ready_.push_back(std::move(piece));
    // The next batch is made while this one is written.
    if (next_ < made_->pieces.count()) coming_ = makeBatch();
  }
  if (ready_.empty()) co_return std::nullopt;
  std::string piece = std::move(ready_.front());
  ready_.pop_front();
  co_return std::optional<std::string>(std::move(piece));
}

}  // namespace kalvex::server
