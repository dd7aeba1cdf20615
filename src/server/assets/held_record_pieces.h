// A list of records that the assets' listing texts hold whole (all tags, all websites, all
// shares; held_records.h) as the pieces of a CollectionBody: each record's text is cut out of its
// asset's kept text when its piece is made, so an answer of tens of thousands of records holds a
// few pieces at a time beside the kept texts, never the whole list. The pieces joined are the
// records' texts in the list's order, separated by commas, inside {"iterable":[...]}: the text
// the list's record gives, since an asset's text writes each record it holds as the record itself
// is written, and at the same relative times.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facades/assets_database_facade.h"
#include "facades/package/held_records.h"
#include "server/http/body_pieces.h"

namespace kalvex::server {

// The text of the record `id` where `in` says within an asset's compact text (as the record
// writer makes it); nothing when the asset's text holds no such record.
std::optional<std::string_view> heldRecordText(std::string_view asset, const storage::HeldIn& in, std::string_view id);

class HeldRecordPieces : public BodyPieces {
 public:
  // `parts`: the texts of the records' assets, taken after the records were read; a record whose
  // asset they leave out (its content damaged), or whose asset's text no longer holds it (deleted
  // since), is left out of the list. A piece holds the records of about `pieceBytes` of asset text.
  HeldRecordPieces(storage::AssetsDatabaseFacade::SnapshotParts parts, std::vector<storage::HeldRecord> records,
                   storage::HeldIn in, size_t pieceBytes = kBodyPieceBytes);
  // The bytes of asset text a piece of a list of `bytes` holds: a short list (all shares) is cut
  // finer, so that the few batches of pieces held while it is written stay a small part of it.
  static size_t pieceBytesFor(size_t bytes);
  size_t count() const override { return cut().starts.size(); }
  void text(size_t i, std::string& out) const override;
  size_t bytes() const override { return parts_.bytes; }
  // Whether the whole text may be plain ASCII: its assets' texts are.
  bool ascii() const { return parts_.ascii; }

 private:
  struct Cut {
    // The records listed (those whose asset the parts hold, from the first its asset's text holds),
    // each with its asset's place in them.
    std::vector<std::pair<size_t, size_t>> listed;  // (record, asset)
    std::vector<size_t> starts;  // piece i holds listed [starts[i], starts[i + 1])
  };
  // Cut where the pieces are first asked for: on the body's worker, not on the loop.
  const Cut& cut() const;
  // Appends the text of listed record `l` with its separator (none for the first); nothing when
  // its asset's text no longer holds it. `asset` holds the filled text of the asset at `filled`.
  bool append(const Cut& pieces, size_t l, std::string& asset, size_t& filled, std::string& out) const;

  storage::AssetsDatabaseFacade::SnapshotParts parts_;
  std::vector<storage::HeldRecord> records_;
  storage::HeldIn in_;
  size_t pieceBytes_;
  mutable std::once_flag cutOnce_;
  mutable Cut cut_;
};

}  // namespace kalvex::server
