/*
 * Handles the shares routes: create, list, delete and read one share. Each handler waits for the
 * database to open, sends writes through database_.write, and keeps the answer in an optional that
 * is set in either the try or the catch and returned afterwards. When a handler catches an
 * exception, rethrowIfAnswered lets some failures escape as they are. Every other failure becomes
 * a fixed 500 text built by message(). The listing first tries listedFromAssets on the listings_
 * worker and falls back to shares_.snapshot() on the loop. Endpoints are built on the first call
 * to endpoints() and cached.
 */
#include "server/shares/shares_internal_server.h"

#include <exception>
#include <string>

#include "common/answered_failure.h"
#include "core/model/asset.h"
#include "database/uuid.h"
#include "server/assets/off_loop_list.h"

namespace kalvex::server {

namespace {

constexpr std::string_view kLink = "generate a proper linkehere.";
constexpr std::string_view kNotSignedIn =
    "Internal Server Error: Cannot create a share (/shares/create) likely because the user is not currently logged "
    "in.";
constexpr std::string_view kCreateFailed = "Internal Server Error:  Cannot create a share (/shares/create)";
constexpr std::string_view kSnapshotFailed = "Internal Server Error Cannot get a snapshot from the /shares endpoint.";
constexpr std::string_view kNothingDeleted =
    "Internal Server Error:Deleting Failed at route /shares/{delete}/share, the shareUUID didnt exist in the "
    "database.";
constexpr std::string_view kDeleteFailed = "Internal Server Error: Cannot delete a share(/shares/{delete}/share)";
constexpr std::string_view kShareFailed =
    "Internal Server Error Cannot get a snapshot of a specific share from the /shares/<share> endpoint.";

// Sends the text as a JSON string body, so "OK" goes out as a quoted JSON string, not a bare word.
Response message(int status, std::string_view text) { return Response::json(status, Json(std::string(text))); }

}  // namespace

// listings_ runs on the executor of the database's own loop.
SharesInternalServer::SharesInternalServer(database::Database& database,
                                           storage::CurrentUserDatabaseFacade& currentUser,
                                           storage::SharesDatabaseFacade& shares, storage::ShareDatabaseFacade& share,
                                           storage::AssetsDatabaseFacade& collection)
    : database_(database),
      currentUser_(currentUser),
      shares_(shares),
      share_(share),
      collection_(collection),
      listings_(database.loop().get_executor()) {}

const std::vector<Endpoint>& SharesInternalServer::endpoints() {
  // Only the first call builds the vector; every later call returns the same endpoints.
  if (!endpoints_) {
    using S = SharesInternalServer;
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "create"), bindHandler(this, &S::create)),
        Endpoint::get(router, routeOf(routes, "snapshot"), bindHandler(this, &S::snapshot)),
        Endpoint::post(router, routeOf(routes, "delete"), bindHandler(this, &S::remove)),
        Endpoint::get(router, routeOf(routes, "share"), bindHandler(this, &S::share)),
    };
  }
  return *endpoints_;
}

Task<Response> SharesInternalServer::create(Request& request) {
  // The body is read before any try, so a body that is not an asset fails the whole request and
  // never reaches the 500 texts below.
  const core::Asset asset = record::fromJson<core::Asset>(request.json());
  co_await database_.waitForOpen();
  std::optional<std::string> user;
  try {
    user = currentUser_.snapshot();
  } catch (const std::exception&) {
    // Any read failure that is not rethrown leaves user empty, so it ends in the not-signed-in 500
    // below.
    rethrowIfAnswered();  // a store that cannot be read is not a user who is not signed in
  }
  if (!user) co_return message(500, kNotSignedIn);
  // Each new share gets a fresh random version-4 identifier, the asset's identifier, the current
  // user and the fixed link text.
  const core::FlattenedShare fresh{
      .id = database::randomUuidV4(), .asset = *asset.id, .user = *user, .link = std::string(kLink)};
  std::optional<Response> answer;
  try {
    const core::Share created = co_await database_.write([&] { return shares_.create(fresh); });
    answer = Response::json(200, record::toJson(created));
  } catch (const std::exception&) {
    rethrowIfAnswered();  // a busy store or a full disk answers as such: trying again later will work
    answer = message(500, kCreateFailed);
  }
  co_return std::move(*answer);
}

Task<Response> SharesInternalServer::snapshot(Request&) {
  std::optional<Response> answer;
  try {
    co_await database_.waitForOpen();
    // An empty result means the loop must make the list itself, so shares_.snapshot() is read
    // right here instead.
    std::optional<Response> offLoop = co_await listedFromAssets(listings_, listingViews_, shares_, collection_);
    answer = offLoop ? std::move(*offLoop) : Response::json(200, record::toJson(shares_.snapshot()));
  } catch (const std::exception&) {
    rethrowIfAnswered();  // a damaged or busy store is named, not told as a failure of this list
    answer = message(500, kSnapshotFailed);
  }
  co_return std::move(*answer);
}

Task<Response> SharesInternalServer::remove(Request& request) {
  // The identifier comes from the "<share>" segment of the route and is read before the store is
  // touched.
  const std::string id = request.param("share");
  std::optional<Response> answer;
  try {
    co_await database_.waitForOpen();
    const bool removed = co_await database_.write([&] { return shares_.remove(id); });
    // remove reports whether a row went away. An unknown identifier is answered with 500 and
    // kNothingDeleted, not with 404.
    answer = removed ? message(200, "OK") : message(500, kNothingDeleted);
  } catch (const std::exception&) {
    rethrowIfAnswered();
    answer = message(500, kDeleteFailed);
  }
  co_return std::move(*answer);
}

Task<Response> SharesInternalServer::share(Request& request) {
  const std::string id = request.param("share");
  std::optional<Response> answer;
  try {
    co_await database_.waitForOpen();
    // Any failure of this read that is not rethrown becomes kShareFailed, whatever its cause.
    answer = Response::json(200, record::toJson(share_.snapshot(id)));
  } catch (const std::exception&) {
    rethrowIfAnswered();  // its asset's content file or the store is damaged: that, naming the file
    answer = message(500, kShareFailed);
  }
  co_return std::move(*answer);
}

}  // namespace kalvex::server
