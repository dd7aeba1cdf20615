#include "server/assets/kept_deflated_assets.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "common/spread_work.h"
#include "facades/package/readable_text.h"
#include "server/http/deflate_pieces.h"
#include "server/http/joined_bytes.h"

namespace kalvex::server {

namespace {

using storage::EncodedAssetCache;

// The largest buffer for an asset's plain text that a thread keeps between pieces.
constexpr size_t kPlainKept = 1024 * 1024;
// What a kept piece costs beside its deflated bytes: the map's node, the piece and the watched
// text's control block.
constexpr size_t kPieceOverhead = 192;

// Whether `watched` is the very text `text` (the same owner), whether or not it is still alive.
bool sameText(const std::weak_ptr<const EncodedAssetCache::Kept>& watched,
              const std::shared_ptr<const EncodedAssetCache::Kept>& text) {
  return !watched.owner_before(text) && !text.owner_before(watched);
}

// `plain` deflated as a piece, in a string of exactly its size.
std::shared_ptr<const std::string> deflatedPiece(std::string_view plain, int windowBits) {
  thread_local std::string made;
  made.clear();
  appendDeflatedPiece(plain, windowBits, made);
  auto piece = std::make_shared<const std::string>(made);
  if (made.capacity() > kPlainKept) std::string().swap(made);
  return piece;
}

int64_t holdsUntil(const EncodedAssetCache::Kept& text, int64_t nowMillis) {
  int64_t until = std::numeric_limits<int64_t>::max();
  for (const auto& hole : text.holes) until = std::min(until, storage::relativeTimeTextChangesAt(hole.millis, nowMillis));
  return until;
}

}  // namespace

void KeptDeflatedAssets::restart(int windowBits) {
  pieces_.clear();
  opening_ = deflatedPiece("{\"iterable\":[", windowBits);
  closing_ = deflatedPiece("]}", windowBits);
  windowBits_ = windowBits;
}

std::shared_ptr<const BodyPieces> KeptDeflatedAssets::message(const storage::AssetsDatabaseFacade::SnapshotParts& parts,
                                                              int windowBits, unsigned helpers) {
  // A piece made for a wider window may refer further back than the client keeps.
  if (windowBits != windowBits_) restart(windowBits);
  const int64_t now = parts.nowMillis;
  const size_t count = parts.texts.size();

  // Each asset's piece, kept or still to be made.
  std::unordered_map<const Kept*, Piece> next;
  next.reserve(count);
  std::vector<std::shared_ptr<const std::string>*> joined(count);
  struct Wanted {
    const Kept* text;
    std::shared_ptr<const std::string>* out;
    bool last;
  };
  std::vector<Wanted> wanted;
  for (size_t i = 0; i < count; ++i) {
    const auto& text = parts.texts[i];
    auto [at, added] = next.try_emplace(text.get());
    Piece& piece = at->second;
    if (added) {
      auto kept = pieces_.find(text.get());
      if (kept != pieces_.end() && sameText(kept->second.text, text) && kept->second.filledAt <= now &&
          now < kept->second.holdsUntil) {
        piece = std::move(kept->second);
      } else {
        piece.text = text;
        piece.filledAt = now;
        piece.holdsUntil = holdsUntil(*text, now);
      }
    }
    const bool last = i + 1 == count;
    std::shared_ptr<const std::string>& out = last ? piece.last : piece.followed;
    if (!out) wanted.push_back(Wanted{text.get(), &out, last});
    joined[i] = &out;
  }
  // A text listed twice is made once.
  std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return std::less<>{}(a.out, b.out); });
  wanted.erase(std::unique(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.out == b.out; }),
               wanted.end());

  std::vector<std::exception_ptr> failures(wanted.size());
  spreadWork(wanted.size(), wanted.size() >= kSpreadFrom ? helpers : 0, [&](size_t w) {
    try {
      thread_local std::string plain;
      plain.clear();
      EncodedAssetCache::appendFilled(*wanted[w].text, now, plain, parts.contents.get());
      if (!wanted[w].last) plain.push_back(',');
      *wanted[w].out = deflatedPiece(plain, windowBits);
      // One very large asset does not leave its size held by the thread.
      if (plain.capacity() > kPlainKept) std::string().swap(plain);
    } catch (...) {
      failures[w] = std::current_exception();
    }
  });
  made_ += wanted.size();
  pieces_ = std::move(next);
  size_t kept = 0;
  for (const auto& [text, piece] : pieces_) {
    kept += kPieceOverhead;
    for (const auto* made : {&piece.followed, &piece.last}) kept += *made ? (*made)->capacity() + kPieceOverhead : 0;
  }
  keptBytes_ = kept;
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }

  std::vector<std::shared_ptr<const std::string>> runs;
  runs.reserve(count + 2);
  runs.push_back(opening_);
  for (const auto* piece : joined) runs.push_back(*piece);
  runs.push_back(closing_);
  // The closing ends with the flush's tail, which the client puts back.
  if (!endsWithFlush(*closing_)) throw std::logic_error("A deflated websocket message does not end with a flush");
  return std::make_shared<const JoinedBytes>(std::move(runs), kFlushTailBytes);
}

}  // namespace kalvex::server
