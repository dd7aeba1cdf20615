#include "server/assets/collection_body.h"

namespace kalvex::server {

CollectionBody::CollectionBody(SerialWorker& worker, storage::AssetsDatabaseFacade::SnapshotParts parts)
    : worker_(worker), parts_(std::make_shared<const storage::AssetsDatabaseFacade::SnapshotParts>(std::move(parts))) {}

LoopFuture<CollectionBody::Piece> CollectionBody::makePiece() {
  return worker_.run([parts = parts_, written = written_] {
    Piece piece;
    piece.written = written;
    // Room for the piece and the asset that passes its end: a piece grows once at most.
    piece.text.reserve(kPieceBytes + kPieceBytes / 2);
    piece.last = storage::AssetsDatabaseFacade::appendEncodedPiece(*parts, piece.written, kPieceBytes, piece.text);
    return piece;
  });
}

Task<std::optional<std::string>> CollectionBody::next() {
  if (complete_) co_return std::nullopt;
  LoopFuture<Piece> made = makePiece();
  Piece piece = co_await made.take();
  written_ = piece.written;
  complete_ = piece.last;
  co_return std::optional<std::string>(std::move(piece.text));
}

CollectionPieces::CollectionPieces(const storage::AssetsDatabaseFacade::SnapshotParts& parts) : parts_(parts) {
  // One piece even for no asset: the opening and the closing.
  starts_.push_back(0);
  size_t bytes = 0;
  for (size_t i = 0; i < parts.texts.size(); ++i) {
    if (bytes >= kPieceBytes) {
      starts_.push_back(i);
      bytes = 0;
    }
    bytes += storage::EncodedAssetCache::listedSize(*parts.texts[i]);
  }
}

void CollectionPieces::text(size_t i, std::string& out) const {
  storage::AssetsDatabaseFacade::appendEncodedRange(parts_, starts_[i], end(i), out);
}

void CollectionPieces::before(size_t i, size_t bytes, std::string& out) const {
  // Back from the piece's first asset until the assets' plain texts alone (shorter than they
  // are listed) make up `bytes`.
  size_t from = starts_[i];
  size_t taken = 0;
  while (from > 0 && taken < bytes) {
    --from;
    taken += parts_.texts[from]->plainSize + 1;
  }
  storage::AssetsDatabaseFacade::appendEncodedRange(parts_, from, starts_[i], out);
}

}  // namespace kalvex::server
