// The client of the service's own connector endpoints, used as a plug-in would use them: it
// reports a tracking event for a connector and asks a connector to save an asset. Calls go over
// the loopback client, so they pass the whole request pipeline again.
#pragma once

#include <string>

#include "connector/api/connector_api_delegate.h"

namespace kalvex::connector {

class ConnectorApi {
 public:
  explicit ConnectorApi(core::ApiTransport& client) : delegate_(client) {}

  // Each succeeds only on 200 with a body, and gives the body's text unchanged.
  core::Task<std::string> track(std::string application, SeededConnectorTracking body);
  core::Task<std::string> create(std::string application, SeededConnectorCreation body);

  ConnectorApiDelegate& delegate() { return delegate_; }

 private:
  ConnectorApiDelegate delegate_;
};

}  // namespace kalvex::connector
