// Taking back an asset that a request created before one of its later writes was refused, so
// that the failure answered leaves the store as it was and the client's retry makes one asset,
// not two.
#pragma once

#include <string>
#include <string_view>

#include "common/loop/asio.h"
#include "core/api/assets_api.h"

namespace kalvex::server {

// Awaits `laterWrites`, the writes that follow the creation of asset `id`. When one of them
// fails, the asset is deleted through the service's own deletion route and the failure passed
// on. Should the store refuse that deletion too (it stays locked or full), the asset stays, and
// the log names it and `creator`.
Task<void> takeBackIfRefused(core::AssetsApi& assets, std::string id, std::string_view creator, Task<void> laterWrites);

}  // namespace kalvex::server
