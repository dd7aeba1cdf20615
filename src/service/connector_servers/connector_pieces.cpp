/*
 * Groups a snapshot's assets into pieces by the size of their kept texts and renders each piece on
 * demand: every text is filled, parsed as a core asset and written as connector JSON, with the
 * frame opened on the first piece and closed on the last.
 */
#include "service/connector_servers/connector_pieces.h"

#include "common/json.h"
#include "common/record/json_text.h"
#include "common/utf8.h"
#include "connector/model/asset_records.h"
#include "core/model/asset.h"
#include "service/connector_servers/record_conversion.h"

namespace kalvex::service {

ConnectorPieces::ConnectorPieces(storage::AssetsDatabaseFacade::SnapshotParts parts, server::CollectionFrame frame,
                                 size_t pieceBytes)
    : parts_(std::move(parts)), frame_(std::move(frame)) {
  // One piece even for no asset: the opening and the closing.
  starts_.push_back(0);
  size_t bytes = 0;
  for (size_t i = 0; i < parts_.texts.size(); ++i) {
    // The size is checked before adding, so a piece ends once it reaches pieceBytes: with
    // pieceBytes 10 and three texts of size 6 (7 with the comma), the starts are 0 and 2.
    if (bytes >= pieceBytes) {
      starts_.push_back(i);
      bytes = 0;
    }
    bytes += storage::EncodedAssetCache::listedSize(*parts_.texts[i]) + 1;
  }
}

bool ConnectorPieces::ascii() const { return parts_.ascii && isAscii(frame_.open) && isAscii(frame_.close); }

void ConnectorPieces::text(size_t i, std::string& out) const {
  const size_t from = starts_[i];
  const size_t to = i + 1 < starts_.size() ? starts_[i + 1] : parts_.texts.size();
  if (i == 0) out.append(frame_.open);
  std::string core;  // one asset's kept text, filled
  for (size_t a = from; a < to; ++a) {
    // Every asset but the first gets a leading comma, so the pieces join directly.
    if (a > 0) out.push_back(',');
    core.clear();
    storage::EncodedAssetCache::appendFilled(*parts_.texts[a], parts_.nowMillis, core, parts_.contents.get());
    const auto asset = record::fromJson<core::Asset>(parseJson(core));
    record::appendJson(convertRecord<connector::Asset>(asset), out);
  }
  if (i + 1 == starts_.size()) out.append(frame_.close);
}

}  // namespace kalvex::service
