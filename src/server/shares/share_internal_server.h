// One shared link: read it, and write back its asset, user and link. Its answers, success and
// failure alike, carry no content type of their own.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "database/database.h"
#include "facades/share_facades.h"
#include "server/runtime/endpoint.h"

namespace kalvex::server {

class ShareInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> routes{{
      {"update", "/share/update"},
      {"share", "/share/<share>"},
  }};

  ShareInternalServer(database::Database& database, storage::ShareDatabaseFacade& share);

  Router router;
  const std::vector<Endpoint>& endpoints();

  // All or nothing: a share that cannot be read back as written (its asset is missing) is not
  // written at all.
  Task<Response> update(Request& request);
  Task<Response> share(Request& request);

 private:
  database::Database& database_;
  storage::ShareDatabaseFacade& share_;
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
