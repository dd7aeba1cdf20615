/*
 * Serves the one POST route that writes back a single application's editable fields. `endpoints`
 * builds the route list on its first call and keeps it. `update` parses the body and waits for the
 * database to open. It then checks the given texts against their bounds, with the row already
 * stored under the same id passed alongside, and returns what the facade wrote.
 */
#include "server/applications/application_internal_server.h"

#include "server/runtime/text_bounds.h"

namespace kalvex::server {

ApplicationInternalServer::ApplicationInternalServer(database::Database& database,
                                                     storage::ApplicationDatabaseFacade& application,
                                                     LoopFuture<std::shared_ptr<core::ApplicationApi>> applicationApi)
    : database_(database), application_(application), applicationApi_(std::move(applicationApi)) {}

const std::vector<Endpoint>& ApplicationInternalServer::endpoints() {
  // The vector is made once and cached, so every later call returns the same endpoints, each bound
  // to `this`.
  if (!endpoints_) {
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "update"), bindHandler(this, &ApplicationInternalServer::update)),
    };
  }
  return *endpoints_;
}

Task<core::Application> ApplicationInternalServer::update(Request& request) {
  const auto given = record::fromJson<core::Application>(request.json());
  co_await database_.waitForOpen();
  requireWithinBounds(given, keptRow<database::MoorApplication>(database_, *given.id));
  // `given` is captured by reference; it lives in the coroutine frame until the write completes.
  core::Application stored = co_await database_.write([&] { return application_.update(given); });
  co_return stored;
}

}  // namespace kalvex::server
