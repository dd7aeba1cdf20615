// The connector context (`service::Context`): the services the ten connector servers share,
// and the servers themselves, each built on first read. One configured context exists per
// process; when the service identifier is known it identifies the service itself to analytics.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "connector/api/connector_api.h"
#include "core/api/api_transport.h"
#include "facades/didoz_erude_metas_facade.h"
#include "server/didoz_erude/didoz_erude_internal_server.h"
#include "service/connector_servers/connector_kind.h"
#include "service/connector_servers/connector_server.h"

namespace kalvex::service {

struct ContextArguments {
  // What the connector servers share; `internal` is left unset, the context builds it.
  ConnectorServices services;
  // The loopback client, once the service's port is bound.
  server::LoopFuture<core::ApiTransport*> client;
};

class Context {
 public:
  // Builds the one configured context; a second call fails with "Quorlet Server has already
  // been initialized with a configuration." and leaves the first in place.
  static Context& create(ContextArguments arguments);

  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The client of the service's own connector endpoints.
  const ClientFuture<connector::ConnectorApi>& context();
  // A second DidozErude server; mounted after the service's own, so it never answers.
  server::DidozErudeInternalServer& didozErude();

  // The server of kConnectorKinds[index].
  ConnectorServer& connector(size_t index);
  ConnectorServer& developers() { return connector(0); }
  ConnectorServer& jetbrains() { return connector(1); }
  ConnectorServer& chromeMV2() { return connector(2); }
  ConnectorServer& chromeMV3() { return connector(3); }
  ConnectorServer& firefoxMV3() { return connector(4); }
  ConnectorServer& safariMV3() { return connector(5); }
  ConnectorServer& sublime() { return connector(6); }
  ConnectorServer& vsCode() { return connector(7); }
  ConnectorServer& ultraEdit() { return connector(8); }
  ConnectorServer& atomPackage() { return connector(9); }

  // The service's mounting order: every connector server, with the second DidozErude server
  // after the JetBrains one.
  std::vector<server::ServerMount> mounts();
  // The connector dispatch stage: one middleware asking every server, the last built first, and
  // turning an answer none claims into its 404.
  std::vector<server::Middleware> middlewares();

 private:
  explicit Context(ContextArguments arguments);

  ContextArguments arguments_;
  std::optional<ClientFuture<connector::ConnectorApi>> context_;
  std::unique_ptr<storage::DidozErudeMetasFacade> didozErudeMetas_;
  std::unique_ptr<server::DidozErudeInternalServer> didozErude_;
  std::array<std::unique_ptr<ConnectorServer>, kConnectorKinds.size()> connectors_;
};

}  // namespace kalvex::service
