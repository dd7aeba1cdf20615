// Shared byte strings joined in order and cut into pieces of a fixed size wherever the cut
// falls, for a writer that makes and frees a few pieces at a time (a stream message joined from
// kept deflated pieces). The strings are shared, not copied: a piece is copied out only when it
// is made.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "server/http/body_pieces.h"

namespace kalvex::server {

class JoinedBytes : public BodyPieces {
 public:
  // The bytes of `runs` joined, without the last `dropTail` of them, in pieces of `pieceBytes`
  // (the last holds the rest). `dropTail` is no more than the last run's size.
  JoinedBytes(std::vector<std::shared_ptr<const std::string>> runs, size_t dropTail,
              size_t pieceBytes = kBodyPieceBytes);
  size_t count() const override { return starts_.size(); }
  void text(size_t i, std::string& out) const override;
  size_t bytes() const override { return bytes_; }

 private:
  struct Start {
    size_t run = 0;
    size_t at = 0;  // within that run
  };
  std::vector<std::shared_ptr<const std::string>> runs_;
  size_t bytes_ = 0;
  size_t pieceBytes_;
  std::vector<Start> starts_;  // where each piece begins
};

}  // namespace kalvex::server
