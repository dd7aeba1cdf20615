/*
 * Precomputes, for each fixed-size piece of the joined runs, the run and offset where it begins,
 * so text() can copy any one piece without walking the runs before it; the runs stay shared and a
 * piece is copied only when it is asked for.
 */
#include "server/http/joined_bytes.h"

#include <algorithm>
#include <stdexcept>

namespace kalvex::server {

JoinedBytes::JoinedBytes(std::vector<std::shared_ptr<const std::string>> runs, size_t dropTail, size_t pieceBytes)
    : runs_(std::move(runs)), pieceBytes_(std::max<size_t>(pieceBytes, 1)) {
  size_t total = 0;
  for (const auto& run : runs_) total += run->size();
  if (runs_.empty() ? dropTail > 0 : dropTail > runs_.back()->size()) {
    throw std::logic_error("Joined bytes cannot leave out more than their last run");
  }
  bytes_ = total - dropTail;
  // Piece boundaries fall every pieceBytes_ of the joined bytes; one piece even when empty.
  size_t run = 0, runStart = 0;
  for (size_t at = 0; at < bytes_ || starts_.empty(); at += pieceBytes_) {
    while (run < runs_.size() && runStart + runs_[run]->size() <= at && at < bytes_) runStart += runs_[run++]->size();
    starts_.push_back(Start{run, at - runStart});
    if (bytes_ == 0) break;
  }
}

void JoinedBytes::text(size_t i, std::string& out) const {
  size_t left = std::min(pieceBytes_, bytes_ - i * pieceBytes_);
  for (size_t run = starts_[i].run, at = starts_[i].at; left > 0; ++run, at = 0) {
    const std::string& bytes = *runs_[run];
    const size_t n = std::min(left, bytes.size() - at);
    out.append(bytes, at, n);
    left -= n;
  }
}

}  // namespace kalvex::server
