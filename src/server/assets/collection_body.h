// The body of GET "/assets" (and of the other store-sized lists, joined_texts.h): the
// collection's text made while it is written, a few pieces of a few hundred kilobytes at a time,
// each piece on a thread of its own beside the listing thread, so a listing of ten thousand
// assets holds those pieces beside the kept texts instead of the whole answer. The next batch of pieces is made while one is written: two batches at most are held.
//
// The texts are taken on the loop when the listing starts (the collection as it stands then,
// whatever commits come while it is written); each piece fills in the relative times read at
// that same instant, so the pieces joined are the text a listing put together whole gives.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/loop/serial_worker.h"
#include "facades/assets_database_facade.h"
#include "server/http/body_pieces.h"
#include "server/http/body_source.h"

namespace kalvex::server {

// What a collection's text puts around its assets: the listing's {"iterable":[...]}, or another
// answer's frame, with texts before and after each asset.
struct CollectionFrame {
  std::string open = "{\"iterable\":[";
  std::string close = "]}";
  std::vector<std::string> before, after;  // by asset; none when empty
  // Appends an asset's text (whole, with its relative texts and contents) as this answer writes
  // it; when none, the kept text goes as it is, and a large asset in parts of its own.
  std::function<void(std::string_view asset, std::string& out)> asset;
};

// The frame of another answer that lists the assets: `whole` is that answer's text written with
// the list empty, and its last `emptyList` (a key and a list object ending "[]}", such as
// "\"assets\":{\"iterable\":[]}") is where the assets go; no such list may follow it.
CollectionFrame frameAtEmptyList(const std::string& whole, std::string_view emptyList);

// The collection's text in pieces: for a listing's body, or a plain stream message. A piece holds
// whole assets; an asset whose text leaves large contents out (deferred_contents.h), once the
// parts hold those written, is a run of pieces of its own: the stretches of its text between
// them, and slices of each content's text, so that no piece holds more than about `pieceBytes`
// of such an asset.
class CollectionPieces : public BodyPieces {
 public:
  // `parts` and `frame` outlive the pieces; a piece holds about `pieceBytes`.
  CollectionPieces(const storage::AssetsDatabaseFacade::SnapshotParts& parts, size_t pieceBytes,
                   const CollectionFrame& frame);
  size_t count() const override { return pieces_.size(); }
  void text(size_t i, std::string& out) const override;
  size_t bytes() const override { return parts_.bytes; }
  // How many threads beside the calling one make pieces together: the loop and the rest of the
  // machine keep some.
  static unsigned helpers();

 private:
  struct Piece {
    size_t from = 0, to = 0;  // the assets [from, to), whole; a part of asset `from` when `part`
    bool part = false;
    // A part: bytes [begin, end) of `content` when it names one, else of the asset's own text.
    const std::string* content = nullptr;
    size_t begin = 0, end = 0;
    bool first = false, last = false;  // the asset's first and last part
  };
  void addParts(size_t asset, size_t pieceBytes);
  // What goes before and after asset `i`: the separator and opening, the frame's own texts and
  // the closing.
  void appendBefore(size_t i, std::string& out) const;
  void appendAfter(size_t i, std::string& out) const;

  const storage::AssetsDatabaseFacade::SnapshotParts& parts_;
  const CollectionFrame& frame_;
  std::vector<Piece> pieces_;
};

// A copy of a body's text written elsewhere from the pieces already made (the console's copy of
// an answer): `before`, each piece in order, then `after`, each through `write` on the worker.
struct TextCopy {
  std::function<void(std::string_view)> write;
  std::string before, after;
};

// A body whose pieces are made on a worker, a batch at a time, while the batch before is written.
class CollectionBody : public BodySource {
 public:
  // About the bytes of one piece.
  static constexpr size_t kPieceBytes = kBodyPieceBytes;

  // `worker` outlives the body (the server's listing thread). With `copy`, the copy is whole even
  // when the answer is not (a HEAD request, a client gone midway): the pieces never asked for are
  // made for the copy alone, one at a time, when the body goes.
  CollectionBody(SerialWorker& worker, storage::AssetsDatabaseFacade::SnapshotParts parts,
                 CollectionFrame frame = {}, std::optional<TextCopy> copy = std::nullopt);
  // Any other text in pieces of about kPieceBytes.
  CollectionBody(SerialWorker& worker, std::shared_ptr<const BodyPieces> pieces);
  ~CollectionBody() override;

  Task<std::optional<std::string>> next() override;
  size_t bytes() const override { return bytes_; }
  // Without a copy, and before any piece was asked for: every piece, and nothing here any more.
  std::shared_ptr<const BodyPieces> handOver() override;

 private:
  // A batch of pieces from next_, and how many the body has in all.
  struct Batch {
    std::vector<std::string> pieces;
    size_t count = 0;
  };
  LoopFuture<Batch> makeBatch();

  SerialWorker& worker_;
  std::shared_ptr<const BodyPieces> made_;
  std::shared_ptr<const TextCopy> copy_;  // none without a copy
  size_t bytes_ = 0;
  size_t next_ = 0;  // the first piece not yet asked for
  // How many pieces there are, told by the first batch: they are cut on the worker, not here.
  std::optional<size_t> count_;
  std::optional<LoopFuture<Batch>> coming_;  // the batch being made
  std::deque<std::string> ready_;
};

}  // namespace kalvex::server
