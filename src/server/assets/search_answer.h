// The answer of GET "/assets/search", made as the listing is: the collection's kept parts (each
// asset's text and the fields a search matches on, kept until the asset changes) matched on the
// listing thread, and the hits' texts written while the answer goes out, in pieces.
#pragma once

#include <string>

#include "common/loop/serial_worker.h"
#include "facades/assets_database_facade.h"
#include "server/http/response.h"

namespace kalvex::server {

// `worker` is the listing thread; it outlives the answer.
Task<Response> searchAnswer(storage::AssetsDatabaseFacade& facade, SerialWorker& worker,
                            std::string query);

}  // namespace kalvex::server
