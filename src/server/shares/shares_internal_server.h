// The shared links of assets: create one for the signed-in user, list them (newest first),
// delete one, read one. Answers carry "application/json"; failures are fixed messages as JSON
// texts with status 500, except a busy store or a full disk, which answer as such. A body that does not read as an asset fails the request as a whole.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/loop/loop_gate.h"
#include "common/loop/serial_worker.h"
#include "database/database.h"
#include "facades/assets_database_facade.h"
#include "facades/share_facades.h"
#include "facades/user_facades.h"
#include "server/runtime/endpoint.h"

namespace kalvex::server {

class SharesInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> routes{{
      {"snapshot", "/shares"},
      {"create", "/shares/create"},
      {"delete", "/shares/<share>/delete"},
      {"share", "/shares/<share>"},
  }};

  SharesInternalServer(database::Database& database, storage::CurrentUserDatabaseFacade& currentUser,
                       storage::SharesDatabaseFacade& shares, storage::ShareDatabaseFacade& share,
                       storage::AssetsDatabaseFacade& collection);

  Router router;
  const std::vector<Endpoint>& endpoints();

  // The body is the whole asset; only its identifier is used.
  Task<Response> create(Request& request);
  // Every share, cut out of the assets' kept texts off the loop and written in pieces unless the
  // loop must make the list.
  Task<Response> snapshot(Request& request);
  // 200 with the JSON text "OK".
  Task<Response> remove(Request& request);
  Task<Response> share(Request& request);

 private:
  database::Database& database_;
  storage::CurrentUserDatabaseFacade& currentUser_;
  storage::SharesDatabaseFacade& shares_;
  storage::ShareDatabaseFacade& share_;
  storage::AssetsDatabaseFacade& collection_;  // whose kept texts hold every share
  SerialWorker listings_;  // makes the list
  LoopGate listingViews_{1};  // a view of the store for the list it makes next
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
