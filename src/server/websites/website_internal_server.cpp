/*
 * Instantiates LabelInternalServer for WebsiteLabel here, matching the header's extern template
 * declaration.
 */
#include "server/websites/website_internal_server.h"

#include "server/labels/label_servers_impl.h"

namespace kalvex::server {

template class LabelInternalServer<WebsiteLabel>;

}  // namespace kalvex::server
