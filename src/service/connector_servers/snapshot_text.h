// The text of a connector's snapshot answer, made from the listing's text: the collection read
// as core records, turned into connector records and written with the connector's context. For
// a store of thousands of assets that takes seconds, so it runs on a worker: it touches nothing
// but what it is given.
#pragma once

#include <memory>
#include <string>

#include "connector/model/connection_records.h"
#include "common/loop/serial_worker.h"
#include "core/api/assets_api.h"

namespace kalvex::service {

struct SnapshotText {
  std::string text;
  bool ascii = true;  // all of it is plain ASCII
};

// `api` reads the listing's text as its snapshot call does.
SnapshotText connectorSnapshotText(core::AssetsApi& api, const connector::Context& context, std::string listing);

// The same on `worker`; `api` is held until it is done.
server::LoopFuture<SnapshotText> connectorSnapshotTextOnWorker(server::SerialWorker& worker,
                                                              std::shared_ptr<core::AssetsApi> api,
                                                              connector::Context context, std::string listing);

}  // namespace kalvex::service
