/*
 * Builds the frame of a connector snapshot answer: the snapshot is written with an empty asset
 * list and cut there, and each stored asset's kept text is appended in the space between.
 */
#include "service/connector_servers/snapshot_frame.h"

#include "common/record/record.h"
#include "common/record/same_form.h"
#include "connector/model/suggestion_records.h"
#include "core/model/asset.h"

namespace kalvex::service {

static_assert(record::sameJsonForm<core::Asset, connector::Asset>(),
              "the snapshot writes each stored asset's listing text again as a connector asset's");

server::CollectionFrame snapshotFrame(const connector::Context& context) {
  // The empty list marks where the frame opens and closes; the context is the only data written
  // into it.
  const connector::ConnectorSnapshot empty{.context = context, .assets = connector::Assets{}};
  server::CollectionFrame frame =
      server::frameAtEmptyList(dumpJson(record::toJson(empty)), "\"assets\":{\"iterable\":[]}");
  // The static_assert above is what lets a stored core asset's text stand for a connector asset's
  // in this list.
  frame.asset = [](std::string_view text, std::string& out) { record::appendSameFormText<core::Asset>(text, out); };
  return frame;
}

}  // namespace kalvex::service
