// One website of the local API: read it, and write back its address, name, mechanism and times.
#pragma once

#include "server/labels/label_internal_server.h"
#include "server/websites/website_label.h"

namespace kalvex::server {

extern template class LabelInternalServer<WebsiteLabel>;

class WebsiteInternalServer : public LabelInternalServer<WebsiteLabel> {
 public:
  // (database, single-website facade, WebsiteApi future, AssetApi future, FormatApi future,
  // format facade, asset facade)
  using LabelInternalServer::LabelInternalServer;
};

}  // namespace kalvex::server
