/*
 * Instantiates the single-tag server template for TagLabel, matching the header's extern
 * declaration.
 */
#include "server/tags/tag_internal_server.h"

#include "server/labels/label_servers_impl.h"

namespace kalvex::server {

template class LabelInternalServer<TagLabel>;

}  // namespace kalvex::server
