// The deflated form of each asset's text in the assets stream's messages, kept from one message to
// the next: a message is these pieces joined (deflate_pieces.h), so a change costs the deflating of
// the assets it changed rather than of the whole collection.
//
// A piece is kept for the very text the assets facade keeps for its asset, and made again once
// that text has been replaced, which the facade does when a commit changes any row the asset was
// packaged from (or every text, when a commit cannot be told apart). An asset whose text the
// facade does not keep comes with a new text each time, and so is deflated for each message. The
// relative times in a text ("3 minutes ago") are filled in when its piece is made, and the piece is
// made again once one of them may read differently.
//
// One thread at a time: the stream makes its messages one after another.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "facades/assets_database_facade.h"
#include "facades/encoded_asset_cache.h"
#include "server/http/body_pieces.h"

namespace kalvex::server {

class KeptDeflatedAssets {
 public:
  // Past this many pieces to make, they are made on the helper threads too.
  static constexpr size_t kSpreadFrom = 64;

  // The payload of the message of `parts` for a client whose window is 2^`windowBits` bytes: the
  // text encodedSnapshot(parts) gives, deflated. The pieces kept are used where they still hold,
  // the others made, on up to `helpers` threads beside the caller when there are many. Pieces of
  // assets no longer in the collection are dropped. The payload shares the kept pieces rather
  // than copying them, so a message costs no memory of its own until it is written.
  std::shared_ptr<const BodyPieces> message(const storage::AssetsDatabaseFacade::SnapshotParts& parts, int windowBits,
                                            unsigned helpers);

  // How many pieces have been made (each one made again counts again); any thread may ask.
  uint64_t made() const { return made_.load(); }
  // What the kept pieces cost in memory after the last message, in bytes; any thread may ask.
  size_t keptBytes() const { return keptBytes_.load(); }

 private:
  using Kept = storage::EncodedAssetCache::Kept;
  struct Piece {
    // Watched, not held: a text the facade has dropped is freed at once.
    std::weak_ptr<const Kept> text;
    int64_t filledAt = 0;    // the instant its relative times were read at
    int64_t holdsUntil = 0;  // the first instant one of them may read differently
    // Exactly as large as their bytes; shared with the messages being written.
    std::shared_ptr<const std::string> followed;  // the text and a comma, deflated: for any asset but the last
    std::shared_ptr<const std::string> last;      // the text alone, deflated: for the collection's last asset
  };
  void restart(int windowBits);

  int windowBits_ = 0;
  std::shared_ptr<const std::string> opening_;  // {"iterable":[ deflated
  std::shared_ptr<const std::string> closing_;  // ]} deflated
  std::unordered_map<const Kept*, Piece> pieces_;
  std::atomic<uint64_t> made_{0};
  std::atomic<size_t> keptBytes_{0};
};

}  // namespace kalvex::server
