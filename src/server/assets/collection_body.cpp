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

}  // namespace kalvex::server
