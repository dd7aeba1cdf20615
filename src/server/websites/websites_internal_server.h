// The websites of the local API: attach a named address to an asset (and optionally one of its
// formats), delete one, list them all.
#pragma once

#include "server/labels/labels_internal_server.h"
#include "server/websites/website_label.h"

namespace kalvex::server {

extern template class LabelsInternalServer<WebsiteLabel>;

class WebsitesInternalServer : public LabelsInternalServer<WebsiteLabel> {
 public:
  // (database, websites facade, AssetApi future, WebsiteApi future, FormatApi future,
  // format facade, asset facade)
  using LabelsInternalServer::LabelsInternalServer;
};

}  // namespace kalvex::server
