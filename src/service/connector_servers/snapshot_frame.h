// What a connector's snapshot answer puts around the stored assets, and how it writes each: its
// context, then the list of assets. A connector asset has the form of a core one (checked at
// compile time), so each asset's text is its kept listing text with the maps it leaves out
// written empty, as reading it into a connector record would make them: the snapshot is the
// listing made in pieces in this frame, with no asset read into records and nothing held whole.
#pragma once

#include "connector/model/connection_records.h"
#include "server/assets/collection_body.h"

namespace kalvex::service {

server::CollectionFrame snapshotFrame(const connector::Context& context);

}  // namespace kalvex::service
