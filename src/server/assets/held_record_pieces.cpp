/*
 * Serves a list of held records as body pieces by cutting each record's text straight out of its
 * asset's compact JSON text, walking keys and values with valueEnd instead of parsing. cut() runs
 * once, under a once_flag. It pairs records with their assets' places, drops the leading records
 * that no asset text holds, and splits the rest into pieces by asset text size. text(i) then fills
 * the needed asset texts again as it writes each piece. append is shared by both, so the first
 * listed record is known to exist and is written without a comma.
 */
#include "server/assets/held_record_pieces.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <unordered_map>

#include "common/json.h"
#include "common/record/same_form.h"

namespace kalvex::server {

namespace {

// The value under `key` in a compact object's text; nothing when it has no such key.
std::optional<std::string_view> fieldText(std::string_view object, std::string_view key) {
  // Anything that does not open with a brace has no fields.
  if (object.empty() || object.front() != '{') return std::nullopt;
  for (size_t at = 1; at < object.size() && object[at] != '}';) {
    if (object[at] == ',') {
      ++at;
      continue;
    }
    const size_t keyEnd = record::same_form::valueEnd(object, at);  // past its closing quote
    // Each key must be a quoted string followed by a colon; anything else is treated as a broken
    // asset text.
    if (object[at] != '"' || keyEnd >= object.size() || object[keyEnd] != ':') {
      throw std::logic_error("An asset's text is not a compact JSON object");
    }
    const size_t valueEnd = record::same_form::valueEnd(object, keyEnd + 1);
    // The key is compared without its quotes. For `{"id":5}` with at=1, keyEnd is 5, the key is
    // substr(2, 2) = "id" and the value is "5".
    if (object.substr(at + 1, keyEnd - at - 2) == key) return object.substr(keyEnd + 1, valueEnd - keyEnd - 1);
    at = valueEnd;
  }
  return std::nullopt;
}

// The id is compared as quoted JSON text, so only the same escaping matches.
bool isRecord(std::string_view record, std::string_view quotedId) { return fieldText(record, "id") == quotedId; }

}  // namespace

std::optional<std::string_view> heldRecordText(std::string_view asset, const storage::HeldIn& in, std::string_view id) {
  // Quoted by the JSON writer, so the id has the same form the asset's text uses.
  const std::string quotedId = dumpJson(Json(std::string(id)));
  const std::optional<std::string_view> held = fieldText(asset, in.key);
  if (!held) return std::nullopt;
  // A record held alone is the field's value itself.
  if (!in.listed) return isRecord(*held, quotedId) ? held : std::nullopt;
  const std::optional<std::string_view> list = fieldText(*held, "iterable");
  // A listed record lives in the array under "iterable"; a missing field or a non-array value
  // finds nothing.
  if (!list || list->empty() || list->front() != '[') return std::nullopt;
  for (size_t at = 1; at < list->size() && (*list)[at] != ']';) {
    if ((*list)[at] == ',') {
      ++at;
      continue;
    }
    const size_t end = record::same_form::valueEnd(*list, at);
    const std::string_view record = list->substr(at, end - at);
    // The first record carrying the id is returned.
    if (isRecord(record, quotedId)) return record;
    at = end;
  }
  return std::nullopt;
}

size_t HeldRecordPieces::pieceBytesFor(size_t bytes) {
  constexpr size_t kFewest = 16 * 1024;
  // For a 1 MiB list, 1 MiB / 256 is 4 KiB, which is raised to the 16 KiB floor; large lists are
  // capped at kBodyPieceBytes.
  return std::clamp(bytes / 256, kFewest, kBodyPieceBytes);
}

HeldRecordPieces::HeldRecordPieces(storage::AssetsDatabaseFacade::SnapshotParts parts,
                                   std::vector<storage::HeldRecord> records, storage::HeldIn in, size_t pieceBytes)
    : parts_(std::move(parts)), records_(std::move(records)), in_(in), pieceBytes_(pieceBytes) {}

const HeldRecordPieces::Cut& HeldRecordPieces::cut() const {
  // Concurrent text() calls share one computation; cut_ is mutable for this.
  std::call_once(cutOnce_, [this] {
    std::unordered_map<std::string_view, size_t> places;
    if (parts_.ids) {
      // Without ids nothing is listed; a repeated id keeps its first place.
      for (size_t i = 0; i < parts_.ids->size(); ++i) places.emplace((*parts_.ids)[i], i);
    }
    for (size_t r = 0; r < records_.size(); ++r) {
      const auto place = places.find(records_[r].asset);
      // Records whose asset is not among the parts are dropped here.
      if (place != places.end()) cut_.listed.emplace_back(r, place->second);
    }
    // The first record listed is one its asset's text holds: every other is written after a comma.
    std::string asset, first;
    // A place equal to texts.size() means no asset text is filled yet, so the first append must
    // fill one.
    size_t filled = parts_.texts.size(), skipped = 0;
    while (skipped < cut_.listed.size() && !append(cut_, skipped, asset, filled, first)) ++skipped;
    cut_.listed.erase(cut_.listed.begin(), cut_.listed.begin() + static_cast<std::ptrdiff_t>(skipped));
    // One piece even for no record: the opening and the closing.
    cut_.starts.push_back(0);
    size_t bytes = 0;
    for (size_t l = 0; l < cut_.listed.size(); ++l) {
      // A piece closes only after reaching pieceBytes_, so it can exceed it by one asset's size.
      if (bytes >= pieceBytes_) {
        cut_.starts.push_back(l);
        bytes = 0;
      }
      // The whole asset's size is counted for each of its records.
      bytes += storage::EncodedAssetCache::listedSize(*parts_.texts[cut_.listed[l].second]);
    }
  });
  return cut_;
}

bool HeldRecordPieces::append(const Cut& pieces, size_t l, std::string& asset, size_t& filled,
                              std::string& out) const {
  const auto [record, place] = pieces.listed[l];
  // The asset text is filled again only when the asset changes, so consecutive records of one
  // asset reuse it.
  if (place != filled) {
    asset.clear();
    // Filled at the snapshot's nowMillis, so relative times are the same in every piece.
    storage::EncodedAssetCache::appendFilled(*parts_.texts[place], parts_.nowMillis, asset, parts_.contents.get());
    filled = place;
  }
  const std::optional<std::string_view> text = heldRecordText(asset, in_, records_[record].id);
  if (!text) return false;
  if (l > 0) out.push_back(',');
  out.append(*text);
  return true;
}

void HeldRecordPieces::text(size_t i, std::string& out) const {
  const Cut& pieces = cut();
  const size_t from = pieces.starts[i];
  // The last piece runs to the end of the list.
  const size_t to = i + 1 < pieces.starts.size() ? pieces.starts[i + 1] : pieces.listed.size();
  // With a single piece, that piece writes both the opening and the closing.
  if (i == 0) out.append("{\"iterable\":[");
  // The asset whose text is at hand: records of one asset mostly come together.
  thread_local std::string asset;
  // Reset on each call, because the thread's buffer may still hold an asset text from another
  // body.
  size_t filled = parts_.texts.size();
  for (size_t l = from; l < to; ++l) append(pieces, l, asset, filled, out);
  if (i + 1 == pieces.starts.size()) out.append("]}");
}

}  // namespace kalvex::server
