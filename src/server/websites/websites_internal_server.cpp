/*
 * Instantiates LabelsInternalServer for WebsiteLabel here, matching the header's extern template
 * declaration.
 */
#include "server/websites/websites_internal_server.h"

#include "server/labels/label_servers_impl.h"

namespace kalvex::server {

template class LabelsInternalServer<WebsiteLabel>;

}  // namespace kalvex::server
