// The tags of the local API: create one on an asset (and optionally one of its formats),
// delete one, list them all.
#pragma once

#include "server/labels/labels_internal_server.h"
#include "server/tags/tag_label.h"

namespace kalvex::server {

extern template class LabelsInternalServer<TagLabel>;

class TagsInternalServer : public LabelsInternalServer<TagLabel> {
 public:
  // (database, tags facade, AssetApi future, TagApi future, FormatApi future, format facade,
  // asset facade)
  using LabelsInternalServer::LabelsInternalServer;
};

}  // namespace kalvex::server
