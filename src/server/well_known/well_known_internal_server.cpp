/*
 * Answers the health and version probes. The health probe awaits the injected database probe and
 * turns any failure into a text answer instead of a failed request.
 */
#include "server/well_known/well_known_internal_server.h"

namespace kalvex::server {

WellKnownInternalServer::WellKnownInternalServer(DatabaseProbe probeDatabase, std::string version)
    : probeDatabase_(std::move(probeDatabase)), version_(std::move(version)) {}

const std::vector<Endpoint>& WellKnownInternalServer::endpoints() {
  if (!endpoints_) {
    // Built once on the first call, with each handler bound to this.
    endpoints_ = std::vector<Endpoint>{
        Endpoint::get(router, routeOf(routes, "health"), bindHandler(this, &WellKnownInternalServer::health)),
        Endpoint::get(router, routeOf(routes, "version"),
                      bindHandler(this, &WellKnownInternalServer::versionEndpoint)),
    };
  }
  return *endpoints_;
}

Task<std::string> WellKnownInternalServer::health(Request&) {
  bool answered = true;
  try {
    co_await probeDatabase_();
  } catch (...) {
    answered = false;
  }
  co_return answered ? "ok" : "Database Connection failed.";
}

Task<std::string> WellKnownInternalServer::versionEndpoint(Request&) { co_return version_; }

}  // namespace kalvex::server
