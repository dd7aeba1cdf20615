#include "server/assets/collection_body.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "common/spread_work.h"

namespace kalvex::server {

unsigned CollectionPieces::helpers() { return sideHelpers(); }

CollectionFrame frameAtEmptyList(const std::string& whole, std::string_view emptyList) {
  const size_t at = whole.rfind(emptyList);
  if (at == std::string::npos || !emptyList.ends_with("[]}")) throw std::logic_error("An answer's text has no empty list");
  const size_t cut = at + emptyList.size() - 2;  // before the list's closing "]}"
  return CollectionFrame{.open = whole.substr(0, cut), .close = whole.substr(cut), .before = {}, .after = {}, .asset = {}};
}

CollectionPieces::CollectionPieces(const storage::AssetsDatabaseFacade::SnapshotParts& parts, size_t pieceBytes,
                                   const CollectionFrame& frame)
    : parts_(parts), frame_(frame) {
  const size_t count = parts.texts.size();
  size_t from = 0, bytes = 0;
  auto close = [&](size_t to) {
    if (to > from) pieces_.push_back(Piece{.from = from, .to = to});
    bytes = 0;
  };
  for (size_t i = 0; i < count; ++i) {
    const auto& text = *parts.texts[i];
    if (parts.contents && !text.contents.empty() && !frame.asset) {
      close(i);
      addParts(i, pieceBytes);
      from = i + 1;
      continue;
    }
    if (bytes >= pieceBytes) {
      close(i);
      from = i;
    }
    bytes += storage::EncodedAssetCache::listedSize(text);
    if (i < frame.before.size()) bytes += frame.before[i].size();
    if (i < frame.after.size()) bytes += frame.after[i].size();
  }
  close(count);
  // One piece even for no asset: the opening and the closing.
  if (pieces_.empty()) pieces_.push_back(Piece{});
}

void CollectionPieces::addParts(size_t asset, size_t pieceBytes) {
  const auto& text = *parts_.texts[asset];
  const size_t firstPart = pieces_.size();
  size_t at = 0;
  for (const auto& hole : text.contents) {
    pieces_.push_back(Piece{.from = asset, .to = asset + 1, .part = true, .begin = at, .end = hole.offset});
    const std::string& json = parts_.contents->texts.at(hole.content.formatId);
    for (size_t slice = 0; slice < json.size(); slice += pieceBytes) {
      pieces_.push_back(Piece{.from = asset, .to = asset + 1, .part = true, .content = &json, .begin = slice,
                              .end = std::min(json.size(), slice + pieceBytes)});
    }
    at = hole.offset;
  }
  pieces_.push_back(Piece{.from = asset, .to = asset + 1, .part = true, .begin = at, .end = text.plainSize});
  pieces_[firstPart].first = true;
  pieces_.back().last = true;
}

void CollectionPieces::appendBefore(size_t i, std::string& out) const {
  out.append(i == 0 ? frame_.open : ",");
  if (i < frame_.before.size()) out.append(frame_.before[i]);
}

void CollectionPieces::appendAfter(size_t i, std::string& out) const {
  if (i < frame_.after.size()) out.append(frame_.after[i]);
  if (i + 1 == parts_.texts.size()) out.append(frame_.close);
}

void CollectionPieces::text(size_t i, std::string& out) const {
  const Piece& piece = pieces_[i];
  if (!piece.part) {
    // No asset at all: the opening and the closing.
    if (parts_.texts.empty()) out.append(frame_.open).append(frame_.close);
    for (size_t asset = piece.from; asset < piece.to; ++asset) {
      appendBefore(asset, out);
      if (frame_.asset) {
        thread_local std::string kept;
        kept.clear();
        storage::EncodedAssetCache::appendFilled(*parts_.texts[asset], parts_.nowMillis, kept, parts_.contents.get());
        frame_.asset(kept, out);
      } else {
        storage::EncodedAssetCache::appendFilled(*parts_.texts[asset], parts_.nowMillis, out, parts_.contents.get());
      }
      appendAfter(asset, out);
    }
    return;
  }
  if (piece.first) appendBefore(piece.from, out);
  if (piece.content) {
    out.append(*piece.content, piece.begin, piece.end - piece.begin);
  } else {
    const auto& kept = *parts_.texts[piece.from];
    thread_local std::string plain;
    storage::EncodedAssetCache::plainText(kept, plain);
    storage::EncodedAssetCache::appendRange(kept, plain, piece.begin, piece.end, parts_.nowMillis, out);
  }
  if (piece.last) appendAfter(piece.from, out);
}

namespace {

// The collection's pieces with the parts and frame they are made from. The pieces are cut where
// they are first asked for: a stream message's on its writer's thread, not on the loop.
struct MadeCollection : BodyPieces {
  storage::AssetsDatabaseFacade::SnapshotParts parts;
  CollectionFrame frame;
  MadeCollection(storage::AssetsDatabaseFacade::SnapshotParts p, CollectionFrame f)
      : parts(std::move(p)), frame(std::move(f)) {}
  size_t count() const override { return pieces().count(); }
  void text(size_t i, std::string& out) const override { pieces().text(i, out); }
  size_t bytes() const override { return parts.bytes; }

 private:
  const CollectionPieces& pieces() const {
    std::call_once(cut_, [this] { pieces_.emplace(parts, CollectionBody::kPieceBytes, frame); });
    return *pieces_;
  }
  mutable std::once_flag cut_;
  mutable std::optional<CollectionPieces> pieces_;
};

}  // namespace

CollectionBody::CollectionBody(SerialWorker& worker, storage::AssetsDatabaseFacade::SnapshotParts parts,
                               CollectionFrame frame, std::optional<TextCopy> copy)
    : worker_(worker),
      made_(std::make_shared<const MadeCollection>(std::move(parts), std::move(frame))),
      copy_(copy ? std::make_shared<const TextCopy>(std::move(*copy)) : nullptr),
      bytes_(made_->bytes()) {}

CollectionBody::CollectionBody(SerialWorker& worker, std::shared_ptr<const BodyPieces> pieces)
    : worker_(worker), made_(std::move(pieces)), bytes_(made_->bytes()) {}

std::shared_ptr<const BodyPieces> CollectionBody::handOver() {
  if (copy_ || next_ > 0 || !made_) return nullptr;
  return std::move(made_);
}

namespace {

// On the worker: the copy's share of pieces [from, from + batch.size()) of `count` once they are made.
void copyBatch(const TextCopy& copy, size_t count, size_t from, const std::vector<std::string>& batch) {
  if (from == 0) copy.write(copy.before);
  for (const auto& piece : batch) copy.write(piece);
  if (from + batch.size() == count) copy.write(copy.after);
}

}  // namespace

CollectionBody::~CollectionBody() {
  if (!copy_ || !made_ || (count_ && next_ >= *count_)) return;
  // Queued behind any batch under way, so the copy keeps its order.
  worker_.run([made = made_, copy = copy_, from = next_] {
    for (size_t i = from; i < made->count(); ++i) {
      std::vector<std::string> one(1);
      made->text(i, one[0]);
      copyBatch(*copy, made->count(), i, one);
    }
    return true;
  });
}

LoopFuture<CollectionBody::Batch> CollectionBody::makeBatch() {
  const unsigned helpers = CollectionPieces::helpers();
  const size_t from = next_;
  next_ += piecesAtATime(helpers);  // no further than the last piece, once their count is known
  return worker_.run([made = made_, copy = copy_, from, helpers] {
    // The pieces are cut here, the first time their count is asked for.
    const size_t total = made->count();
    const size_t count = from < total ? std::min(piecesAtATime(helpers), total - from) : 0;
    // A piece that could not be made cuts the body there.
    Batch batch{makePieces(*made, from, count, helpers), total};
    if (copy) copyBatch(*copy, total, from, batch.pieces);
    return batch;
  });
}

Task<std::optional<std::string>> CollectionBody::next() {
  if (ready_.empty() && !coming_ && made_ && (!count_ || next_ < *count_)) coming_ = makeBatch();
  if (ready_.empty() && coming_) {
    LoopFuture<Batch> made = std::move(*coming_);
    coming_.reset();
    Batch batch = co_await made.take();
    count_ = batch.count;
    next_ = std::min(next_, batch.count);
    for (auto& piece : batch.pieces) ready_.push_back(std::move(piece));
    // The next batch is made while this one is written.
    if (next_ < *count_) {
      coming_ = makeBatch();
    } else {
      // Every piece is made: what they were made from (tens of thousands of texts) is let go of
      // beside the loop.
      worker_.run([made = std::move(made_)]() mutable {
        made.reset();
        return true;
      });
    }
  }
  if (ready_.empty()) co_return std::nullopt;
  std::string piece = std::move(ready_.front());
  ready_.pop_front();
  co_return std::optional<std::string>(std::move(piece));
}

}  // namespace kalvex::server
