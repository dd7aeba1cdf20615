/*
 * Serves application registration and session use over five routes, built lazily and bound to this
 * object. Each writing route (register, open, close) waits for the database to open and runs its
 * facade call inside `database_.write`. The two reading routes wait for the same opening, then
 * read a snapshot through a facade without a write. Registration first finds the row it would
 * change, so the given texts are checked against their bounds with that row beside them.
 */
#include "server/applications/applications_internal_server.h"

#include <stdexcept>

#include "database/uuid.h"
#include "server/runtime/text_bounds.h"

namespace kalvex::server {

ApplicationsInternalServer::ApplicationsInternalServer(
    database::Database& database, storage::ApplicationsDatabaseFacade& applications,
    storage::ApplicationDatabaseFacade& application, storage::SessionsDatabaseFacade& sessions,
    storage::SessionDatabaseFacade& session, LoopFuture<std::shared_ptr<core::ApplicationsApi>> applicationsApi)
    : database_(database),
      applications_(applications),
      application_(application),
      sessions_(sessions),
      session_(session),
      applicationsApi_(std::move(applicationsApi)) {}

const std::vector<Endpoint>& ApplicationsInternalServer::endpoints() {
  if (!endpoints_) {
    using S = ApplicationsInternalServer;
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "register"), bindHandler(this, &S::registerApplication)),
        Endpoint::post(router, routeOf(routes, "open_session"), bindHandler(this, &S::openSession)),
        Endpoint::post(router, routeOf(routes, "close_session"), bindHandler(this, &S::closeSession)),
        Endpoint::get(router, routeOf(routes, "session"), bindHandler(this, &S::session)),
        Endpoint::get(router, routeOf(routes, "application"), bindHandler(this, &S::application)),
    };
  }
  return *endpoints_;
}

namespace {

// The row a registration changes: the one application of the same name and platform, else the
// one of the same identifier.
std::optional<database::MoorApplication> registeredAs(database::Database& db, const core::Application& given) {
  // A name and platform match wins only when exactly one row has both. With zero rows, or two rows
  // sharing them, the lookup falls back to the given id.
  auto same = db.where<database::MoorApplication>(
      {{"name", std::string(record::wireOf(*given.name))}, {"platform", std::string(record::wireOf(*given.platform))}});
  if (same.size() == 1) return std::move(same.front());
  return keptRow<database::MoorApplication>(db, *given.id);
}

}  // namespace

Task<core::Application> ApplicationsInternalServer::registerApplication(Request& request) {
  const auto given = record::fromJson<core::Application>(request.json());
  co_await database_.waitForOpen();
  // The bounds check runs before the write, so a refused registration changes nothing.
  requireWithinBounds(given, registeredAs(database_, given));
  core::Application stored = co_await database_.write([&] { return applications_.registerApplication(given); });
  co_return stored;
}

Task<core::Session> ApplicationsInternalServer::openSession(Request&) {
  // The id and opening time are made before waiting for the database. The opening time is
  // therefore when the request was handled, not when the store finished opening.
  const core::Session opened{.id = database::randomUuidV4(), .opened = core::GroupedTimestamp{.value = DateTime::now()}};
  co_await database_.waitForOpen();
  core::Session stored = co_await database_.write([&] { return sessions_.create(opened); });
  co_return stored;
}

Task<core::Session> ApplicationsInternalServer::closeSession(Request& request) {
  const Json body = request.json();
  // A body such as "abc" (a JSON string) is accepted. An object or number is refused here, before
  // the database is touched.
  if (!body.is_string()) throw TypeError("A session is closed by its identifier as a JSON text.");
  const std::string id = body.get<std::string>();
  co_await database_.waitForOpen();
  // The snapshot, the stamping and the update run inside one write call, so the update starts from
  // the row just read.
  core::Session stored = co_await database_.write([&] {
    core::Session closing = session_.snapshot(id);
    // Each close overwrites `closed` with the current time, whether or not it was already set.
    closing.closed = core::GroupedTimestamp{.value = DateTime::now()};
    return session_.update(closing);
  });
  co_return stored;
}

Task<core::Session> ApplicationsInternalServer::session(Request& request) {
  // Taken from the `<session>` segment of the path; a read needs no body.
  const std::string id = request.param("session");
  co_await database_.waitForOpen();
  co_return session_.snapshot(id);
}

Task<core::Application> ApplicationsInternalServer::application(Request& request) {
  const std::string id = request.param("application");
  co_await database_.waitForOpen();
  // Read directly through the facade after opening, with no write.
  co_return application_.snapshot(id);
}

}  // namespace kalvex::server
