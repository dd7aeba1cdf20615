// One client application: writes back its editable fields.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/application_api.h"
#include "database/database.h"
#include "facades/application_facades.h"
#include "server/runtime/endpoint.h"
#include "common/loop/loop_future.h"

namespace kalvex::server {

// Holds references to the database and facade, so both must outlive this server.
class ApplicationInternalServer {
 public:
  // Route names map to paths; `endpoints` looks up "update" here with `routeOf`.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 1> routes{{
      {"update", "/application/update"},
  }};

  ApplicationInternalServer(database::Database& database, storage::ApplicationDatabaseFacade& application,
                            LoopFuture<std::shared_ptr<core::ApplicationApi>> applicationApi);

  Router router;
  // The handlers are bound to `this`, so the server must stay at one address once this has been
  // called.
  const std::vector<Endpoint>& endpoints();

  Task<core::Application> update(Request& request);

  // Hands out a copy of the future rather than access to the member.
  LoopFuture<std::shared_ptr<core::ApplicationApi>> applicationApi() const { return applicationApi_; }

 private:
  database::Database& database_;
  storage::ApplicationDatabaseFacade& application_;
  LoopFuture<std::shared_ptr<core::ApplicationApi>> applicationApi_;
  // Empty until the first call to `endpoints` fills it.
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
