/*
 * Keeps the one process-wide connector context in a static slot and builds its servers lazily.
 * Construction starts a detached identification to analytics when a Segment client is given.
 * context() starts, once, the task that turns the loopback transport into the connector client
 * future. Each connector server gets a copy of the shared services with that future as its
 * internal client, and mounts() and middlewares() touch every server, building any not yet built.
 */
#include "service/connector_context.h"

#include <stdexcept>

#include "common/record/record.h"
#include "service/deployment_info.h"
#include "service/logger.h"

namespace kalvex::service {

namespace {

std::unique_ptr<Context>& slot() {
  // Empty until create runs; it then owns the context for the rest of the process.
  static std::unique_ptr<Context> instance;
  return instance;
}

// The service identifies itself once its identifier is known; a failure is logged and not
// repeated.
server::Task<void> identifyService(server::LoopFuture<std::string> os, analytics::SegmentApi* segment) {
  try {
    // Waits for the service identifier; any failure from here through identify is logged once, and
    // the task ends.
    const std::string id = co_await os.get();
    const analytics::IdentifiedSegmentProfile profile{
        .anonymousId = id,
        .context = analytics::IdentifiedSegmentProfileContext{.direct = true},
        .integrations = analytics::IdentifiedSegmentProfileIntegrations{.all = true, .mixpanel = true},
        .traits = analytics::IdentifiedSegmentProfileTraits{
            .application = analytics::TrackedApplication{
                .id = id,
                .name = record::fromWire<analytics::ApplicationNameEnum>("OS_SERVER").value(),
                .version = DeploymentInfo::tag(),
                .platform = analytics::PlatformEnum::LINUX}}};
    co_await segment->identify(profile);
  } catch (const std::exception& e) {
    logger().warning("The service could not identify itself to analytics", e);
  }
}

server::Task<void> connectorApiOver(server::LoopFuture<core::ApiTransport*> client,
                                    ClientFuture<connector::ConnectorApi> api) {
  // The failure is kept and handed to the future after the catch, so readers of the client get the
  // error instead of a value.
  std::exception_ptr failure;
  try {
    core::ApiTransport* transport = co_await client.get();
    api.setValue(std::make_shared<connector::ConnectorApi>(*transport));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) api.setError(failure);
}

}  // namespace

Context& Context::create(ContextArguments arguments) {
  // Checked before building, so a second call throws and the first context stays in place.
  if (slot()) throw std::logic_error("Quorlet Server has already been initialized with a configuration.");
  slot().reset(new Context(std::move(arguments)));
  return *slot();
}

Context::Context(ContextArguments arguments) : arguments_(std::move(arguments)) {
  const ConnectorServices& services = arguments_.services;
  if (services.segment) {
    boost::asio::co_spawn(services.executor, identifyService(services.os, services.segment), boost::asio::detached);
  }
}

const ClientFuture<connector::ConnectorApi>& Context::context() {
  if (!context_) {
    // Emplaced before the spawn, so later calls find it set and spawn nothing.
    context_.emplace();
    boost::asio::co_spawn(arguments_.services.executor, connectorApiOver(arguments_.client, *context_),
                          boost::asio::detached);
  }
  return *context_;
}

server::DidozErudeInternalServer& Context::didozErude() {
  if (!didozErude_) {
    const ConnectorServices& services = arguments_.services;
    // The facade is made first and kept in a member, since the server is built from it.
    didozErudeMetas_ = std::make_unique<storage::DidozErudeMetasFacade>(services.database, "LOCAL");
    didozErude_ = std::make_unique<server::DidozErudeInternalServer>(
        services.database, services.assetsApi, services.applicationsApi, *didozErudeMetas_, services.assetApi);
  }
  return *didozErude_;
}

ConnectorServer& Context::connector(size_t index) {
  // at() throws std::out_of_range for an index past the end of kConnectorKinds.
  auto& server = connectors_.at(index);
  if (!server) {
    // Each server gets its own copy of the shared services, with internal set to the connector
    // client future.
    ConnectorServices services = arguments_.services;
    services.internal = context();
    server = std::make_unique<ConnectorServer>(kConnectorKinds[index], std::move(services));
  }
  return *server;
}

std::vector<server::ServerMount> Context::mounts() {
  std::vector<server::ServerMount> list{server::mount(developers()), server::mount(jetbrains()),
                                        server::mount(didozErude())};
  // Indices 0 and 1 are mounted above, before the DidozErude server, so the loop starts at 2.
  for (size_t i = 2; i < kConnectorKinds.size(); ++i) list.push_back(server::mount(connector(i)));
  return list;
}

std::vector<server::Middleware> Context::middlewares() {
  // The last server is asked first, as when each had a layer of its own, the last innermost.
  std::vector<ConnectorServer*> servers;
  // i-- > 0 counts down from size minus one to zero, so with ten kinds the servers are pushed as
  // 9, 8, and so on down to 0.
  for (size_t i = kConnectorKinds.size(); i-- > 0;) servers.push_back(&connector(i));
  return {ConnectorServer::dispatchStage(std::move(servers))};
}

}  // namespace kalvex::service
