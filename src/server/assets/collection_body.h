// The body of GET "/assets": the collection's text made while it is written, a piece of a few
// hundred kilobytes at a time on the listing thread, so a listing of ten thousand assets holds
// one piece beside the kept texts instead of the whole answer.
//
// The texts are taken on the loop when the listing starts (the collection as it stands then,
// whatever commits come while it is written); each piece fills in the relative times read at
// that same instant, so the pieces joined are the text a listing put together whole gives.
#pragma once

#include <memory>

#include <vector>

#include "common/loop/serial_worker.h"
#include "facades/assets_database_facade.h"
#include "server/http/body_source.h"
#include "server/http/deflate_pieces.h"

namespace kalvex::server {

class CollectionBody : public BodySource {
 public:
  // About the bytes of one piece.
  static constexpr size_t kPieceBytes = 256 * 1024;

  // `worker` outlives the body (the server's listing thread).
  CollectionBody(SerialWorker& worker, storage::AssetsDatabaseFacade::SnapshotParts parts);

  Task<std::optional<std::string>> next() override;

  struct Piece {
    std::string text;
    size_t written = 0;  // assets written up to the end of this piece
    bool last = false;
  };

 private:
  LoopFuture<Piece> makePiece();

  SerialWorker& worker_;
  std::shared_ptr<const storage::AssetsDatabaseFacade::SnapshotParts> parts_;
  size_t written_ = 0;
  bool complete_ = false;
};

// The same text in pieces of whole assets for deflating on several threads together (a stream
// message for a client that agreed on deflate).
class CollectionPieces : public DeflatedPieces {
 public:
  // About the bytes of one piece: a few per thread for ten thousand assets, each far longer than
  // the dictionary its deflating also reads.
  static constexpr size_t kPieceBytes = 512 * 1024;

  explicit CollectionPieces(const storage::AssetsDatabaseFacade::SnapshotParts& parts);
  size_t count() const override { return starts_.size(); }
  void text(size_t i, std::string& out) const override;
  void before(size_t i, size_t bytes, std::string& out) const override;

 private:
  size_t end(size_t i) const { return i + 1 < starts_.size() ? starts_[i + 1] : parts_.texts.size(); }

  const storage::AssetsDatabaseFacade::SnapshotParts& parts_;
  std::vector<size_t> starts_;  // each piece's first asset
};

}  // namespace kalvex::server
