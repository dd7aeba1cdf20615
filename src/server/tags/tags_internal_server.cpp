/*
 * Instantiates the tags collection server template for TagLabel, matching the header's extern
 * declaration.
 */
#include "server/tags/tags_internal_server.h"

#include "server/labels/label_servers_impl.h"

namespace kalvex::server {

template class LabelsInternalServer<TagLabel>;

}  // namespace kalvex::server
