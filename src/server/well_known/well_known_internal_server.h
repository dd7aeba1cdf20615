// The well-known probes with which clients check that the service runs and which build it is.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "server/runtime/endpoint.h"

namespace kalvex::server {

class WellKnownInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> routes{{
      {"health", "/.well-known/health"},
      {"version", "/.well-known/version"},
  }};

  // Reads the database once (the applications snapshot); fails when the database does not answer.
  using DatabaseProbe = std::function<Task<void>()>;

  WellKnownInternalServer(DatabaseProbe probeDatabase, std::string version);

  Router router;
  const std::vector<Endpoint>& endpoints();

  // "ok", or "Database Connection failed." when the probe fails; always 200 text.
  Task<std::string> health(Request& request);
  // The build's version text.
  Task<std::string> versionEndpoint(Request& request);

 private:
  DatabaseProbe probeDatabase_;
  std::string version_;
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
