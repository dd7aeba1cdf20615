/*
 * Serves two share routes: a POST that updates a share and a GET that returns a share's snapshot.
 * endpoints builds the route list once and binds each route to a member function through
 * bindHandler. Each handler waits for the database to open and calls rethrowIfAnswered on failure;
 * otherwise it answers 500 with a fixed JSON string.
 */
#include "server/shares/share_internal_server.h"

#include <exception>
#include <string>

#include "common/answered_failure.h"
#include "server/runtime/input_limits.h"
#include "server/runtime/text_bounds.h"

namespace kalvex::server {

namespace {

constexpr std::string_view kUpdateFailed = "Internal Server Error: Cannot update a share /share/update.";
constexpr std::string_view kShareFailed =
    "Internal Server Error Cannot get a snapshot of a specific share from the /share/<share> endpoint.";

// The value as JSON text, with no content type.
Response untyped(int status, const Json& body) { return Response::text(status, dumpJson(body), ""); }

// Refused (400) before anything is written; the stored share's own texts pass unchanged.
void requireWithinBounds(const core::Share& share, const std::optional<database::MoorShare>& kept) {
  // The link, user and identifier share one bound. Each is compared with the same field of the
  // stored row under the posted identifier.
  const size_t bound = InputLimits::current().maxShareFieldLength;
  requireLengthAtMost("A share's link", *share.link, bound, keptText(kept, &database::MoorShare::link));
  requireLengthAtMost("A share's user", *share.user, bound, keptText(kept, &database::MoorShare::user));
  requireLengthAtMost("A share's identifier", *share.id, bound, keptText(kept, &database::MoorShare::id));
}

}  // namespace

ShareInternalServer::ShareInternalServer(database::Database& database, storage::ShareDatabaseFacade& share)
    : database_(database), share_(share) {}

const std::vector<Endpoint>& ShareInternalServer::endpoints() {
  if (!endpoints_) {
    using S = ShareInternalServer;
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "update"), bindHandler(this, &S::update)),
        Endpoint::get(router, routeOf(routes, "share"), bindHandler(this, &S::share)),
    };
  }
  return *endpoints_;
}

Task<Response> ShareInternalServer::update(Request& request) {
  // Parsing happens before any try, so malformed JSON propagates out of the handler instead of
  // getting the 500 answer.
  const core::Share posted = record::fromJson<core::Share>(request.json());
  co_await database_.waitForOpen();
  // Bounds are checked after the open wait, because keptRow reads the store. The check is outside
  // the try, so its 400 refusal is not turned into the 500 answer.
  requireWithinBounds(posted, keptRow<database::MoorShare>(database_, *posted.id));
  std::optional<Response> answer;
  try {
    // The update runs inside database_.write, and the answer echoes the record it returns, not the
    // posted one.
    const core::Share stored = co_await database_.write([&] { return share_.update(posted); });
    answer = untyped(200, record::toJson(stored));
  } catch (const std::exception&) {
    rethrowIfAnswered();  // a busy store or a full disk answers as such: trying again later will work
    answer = untyped(500, Json(std::string(kUpdateFailed)));
  }
  co_return std::move(*answer);
}

Task<Response> ShareInternalServer::share(Request& request) {
  const std::string id = request.param("share");
  std::optional<Response> answer;
  try {
    // Here the open wait is inside the try, so a failure to open also answers 500 unless
    // rethrowIfAnswered rethrows it.
    co_await database_.waitForOpen();
    answer = untyped(200, record::toJson(share_.snapshot(id)));
  } catch (const std::exception&) {
    rethrowIfAnswered();  // its asset's content file or the store is damaged: that, naming the file
    answer = untyped(500, Json(std::string(kShareFailed)));
  }
  co_return std::move(*answer);
}

}  // namespace kalvex::server
