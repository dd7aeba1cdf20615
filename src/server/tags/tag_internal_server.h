// One tag of the local API: read it, and write back its text, mechanism and times.
#pragma once

#include "server/labels/label_internal_server.h"
#include "server/tags/tag_label.h"

namespace kalvex::server {

extern template class LabelInternalServer<TagLabel>;

class TagInternalServer : public LabelInternalServer<TagLabel> {
 public:
  // (database, single-tag facade, TagApi future, AssetApi future, FormatApi future, format facade,
  // asset facade)
  using LabelInternalServer::LabelInternalServer;
};

}  // namespace kalvex::server
