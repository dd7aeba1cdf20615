#include "service/connector_servers/snapshot_text.h"

#include "common/record/record.h"
#include "common/utf8.h"
#include "connector/model/suggestion_records.h"
#include "service/connector_servers/record_conversion.h"

namespace kalvex::service {

SnapshotText connectorSnapshotText(core::AssetsApi& api, const connector::Context& context, std::string listing) {
  connector::Assets assets;
  {
    const core::Assets stored = api.delegate().assetsSnapshot_decode(listing);
    std::string().swap(listing);  // each whole form of the collection goes once the next is made
    assets = convertRecord<connector::Assets>(stored);
  }
  const connector::ConnectorSnapshot snapshot{.context = context, .assets = std::move(assets)};
  SnapshotText out;
  out.text = dumpJson(record::toJson(snapshot));
  out.ascii = isAscii(out.text);
  return out;
}

// Not a coroutine: GCC 12 mishandles a capturing closure built inside one and handed on.
server::LoopFuture<SnapshotText> connectorSnapshotTextOnWorker(server::SerialWorker& worker,
                                                              std::shared_ptr<core::AssetsApi> api,
                                                              connector::Context context, std::string listing) {
  return worker.run([api = std::move(api), context = std::move(context), listing = std::move(listing)]() mutable {
    return connectorSnapshotText(*api, context, std::move(listing));
  });
}

}  // namespace kalvex::service
