// Mounts no routes: it carries the formats facade with which the assets server stores the
// formats it adds.
#pragma once

#include <vector>

#include "facades/formats_database_facade.h"
#include "server/runtime/endpoint.h"

namespace kalvex::server {

class FormatsInternalServer {
 public:
  explicit FormatsInternalServer(storage::FormatsDatabaseFacade& formats) : formats_(formats) {}

  Router router;
  const std::vector<Endpoint>& endpoints() const { return endpoints_; }
  storage::FormatsDatabaseFacade& formatsFacade() { return formats_; }

 private:
  storage::FormatsDatabaseFacade& formats_;
  std::vector<Endpoint> endpoints_;
};

}  // namespace kalvex::server
