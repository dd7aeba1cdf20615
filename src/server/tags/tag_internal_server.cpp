#include "server/tags/tag_internal_server.h"

// GCC 12 reports a false mismatched new/delete on some Asio coroutine frames (their allocator
// pairs its own operator new and delete).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "server/labels/label_servers_impl.h"

namespace kalvex::server {

template class LabelInternalServer<TagLabel>;

}  // namespace kalvex::server
