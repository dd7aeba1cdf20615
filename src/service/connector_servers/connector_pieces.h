// Stored assets in connector form, as the pieces of a CollectionBody: each asset's text as the
// listing keeps it (collection_parts.h) read back into its core record, turned into the connector
// record and written when its piece is made, so an answer listing thousands of assets holds a few
// pieces at a time rather than every asset's text. The pieces joined are the connector records
// written one after the other, separated by commas, inside the frame.
#pragma once

#include <string>
#include <vector>

#include "facades/assets_database_facade.h"
#include "server/assets/collection_body.h"

namespace kalvex::service {

class ConnectorPieces : public server::BodyPieces {
 public:
  // Only the frame's opening and closing are used; a piece holds about `pieceBytes` of the kept
  // texts.
  ConnectorPieces(storage::AssetsDatabaseFacade::SnapshotParts parts, server::CollectionFrame frame,
                  size_t pieceBytes = server::CollectionBody::kPieceBytes);
  size_t count() const override { return starts_.size(); }
  void text(size_t i, std::string& out) const override;
  // Whether the whole text is plain ASCII (a connector record holds the same texts as the core one).
  bool ascii() const;

 private:
  storage::AssetsDatabaseFacade::SnapshotParts parts_;
  server::CollectionFrame frame_;
  std::vector<size_t> starts_;  // piece i holds the assets [starts_[i], starts_[i + 1])
};

}  // namespace kalvex::service
