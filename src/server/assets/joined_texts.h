// Texts made apart, one per record of a list, joined in the list's frame ({"iterable":[...]},
// separated by commas) as the pieces of a CollectionBody: a piece holds whole texts, about
// `pieceBytes` of them.
#pragma once

#include <string>
#include <vector>

#include "server/assets/collection_body.h"

namespace kalvex::server {

class JoinedTexts : public BodyPieces {
 public:
  // Only the frame's opening and closing are used.
  JoinedTexts(std::vector<std::string> texts, size_t pieceBytes = CollectionBody::kPieceBytes,
              const CollectionFrame& frame = {});
  size_t count() const override { return starts_.size(); }
  void text(size_t i, std::string& out) const override;
  size_t bytes() const override { return bytes_; }

 private:
  std::vector<std::string> texts_;
  std::string open_, close_;
  std::vector<size_t> starts_;
  size_t bytes_ = 0;  // piece i holds the texts [starts_[i], starts_[i + 1])
};

}  // namespace kalvex::server
