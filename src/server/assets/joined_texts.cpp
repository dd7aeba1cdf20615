/*
 * Groups the texts into pieces once, at construction; text(i) then writes piece i's texts with
 * commas, adding the frame's opening to the first piece and its closing to the last.
 */
#include "server/assets/joined_texts.h"

namespace kalvex::server {

JoinedTexts::JoinedTexts(std::vector<std::string> texts, size_t pieceBytes, const CollectionFrame& frame)
    : texts_(std::move(texts)), open_(frame.open), close_(frame.close) {
  // One piece even for no text: the opening and the closing.
  starts_.push_back(0);
  size_t bytes = 0;
  for (size_t i = 0; i < texts_.size(); ++i) {
    if (bytes >= pieceBytes) {
      starts_.push_back(i);
      bytes = 0;
    }
    // The +1 is the comma; bytes_ counts one per text and leaves out the frame.
    bytes += texts_[i].size() + 1;
    bytes_ += texts_[i].size() + 1;
  }
}

void JoinedTexts::text(size_t i, std::string& out) const {
  const size_t from = starts_[i];
  const size_t to = i + 1 < starts_.size() ? starts_[i + 1] : texts_.size();
  if (i == 0) out.append(open_);
  for (size_t t = from; t < to; ++t) {
    // A comma goes before every text but the list's first, so texts join correctly across piece
    // boundaries.
    if (t > 0) out.push_back(',');
    out.append(texts_[t]);
  }
  if (i + 1 == starts_.size()) out.append(close_);
}

}  // namespace kalvex::server
