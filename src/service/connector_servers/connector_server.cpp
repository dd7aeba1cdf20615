#include "service/connector_servers/connector_server.h"

#include "common/record/record.h"
#include "server/http/middleware.h"
#include "common/loop/loop_deadline.h"
#include "service/connector_servers/connector_error.h"
#include "service/connector_servers/connector_identity.h"
#include "service/connector_servers/offline_analytics.h"
#include "service/connector_servers/suggestion_engine.h"
#include "server/runtime/state.h"
#include "service/logger.h"

namespace kalvex::service {

namespace {

using server::Request;
using server::Response;
using server::Result;
using server::Task;

// The routes in registration order: type, method, pattern.
struct ConnectorRoute {
  const char* type;
  bool post;
  const char* route;
};
constexpr ConnectorRoute kRoutes[] = {
    {"connect", true, "/connect"},
    {"track", true, "/<application>/track"},
    {"snapshot", false, "/<application>/snapshot"},
    {"onboarded", true, "/<application>/onboarded"},
    {"create", true, "/<application>/create"},
    {"reaction", true, "/<application>/reaction"},
    {"suggestion", true, "/<application>/suggestion"},
    {"intention", true, "/<application>/intention"},
};

// The body as the handlers read it: a JSON object as sent (they decode it themselves), any
// other JSON value as its plain text (a string without its quotes), and "" for no body or a
// body that is not JSON.
std::string bodyText(const std::string& raw) {
  const size_t first = raw.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  if (raw[first] == '{') return raw;
  try {
    const Json value = parseJson(raw);
    return value.is_string() ? value.get<std::string>() : dumpJson(value);
  } catch (const std::exception& e) {
    logger().debug(std::string("no body on this endpoint :) ") + e.what());
    return {};
  }
}

connector::SeededConnectorConnection readConnection(const std::string& body) {
  try {
    const Json json = parseJson(body);
    if (json.is_object()) return record::fromJson<connector::SeededConnectorConnection>(json);
  } catch (const std::exception&) {
  }
  throw badInput(
      "The connect body must be a JSON object {\"application\": {\"name\", \"version\", \"platform\"}} "
      "naming a known application and platform");
}

// The first connector server replays the offline analytics queue each time the network is
// found reachable again. Without analytics nothing is ever queued, so nothing is watched.
void watchConnectivity(boost::asio::any_io_executor executor, analytics::SegmentApi* segment) {
  static Subscription networkSubscriber;
  if (networkSubscriber.active() || segment == nullptr) return;
  OfflineAnalytics::Send send = [segment](const analytics::TrackedSegmentEvent& event) -> Task<void> {
    co_await segment->track(event);
  };
  networkSubscriber = server::State::instance().connectivity.subscribe(
      [executor, send, last = std::optional<bool>()](const std::optional<bool>& reachable) mutable {
        if (!reachable) return;
        if (reachable != last) {
          logger().info(*reachable ? "Internet connectivity: reachable" : "Internet connectivity: unreachable");
        }
        last = reachable;
        if (*reachable) boost::asio::co_spawn(executor, OfflineAnalytics::instance().replay(send), boost::asio::detached);
      });
}

Task<void> enterConnections(server::LoopFuture<std::string> id, connector::ApplicationNameEnum name,
                            std::string server) {
  try {
    const std::string identifier = co_await id.get();
    ConnectorServer::connections()[name] = identifier;
  } catch (const IdentityFileError& e) {
    logger().error("The identity file of " + server + " could not be read or written", e);
  } catch (const std::exception&) {
    // The store did not open: the start reports that, once, and no identity file was read.
  }
}

}  // namespace

std::map<connector::ApplicationNameEnum, std::string>& ConnectorServer::connections() {
  static std::map<connector::ApplicationNameEnum, std::string> map;
  return map;
}

ConnectorServer::ConnectorServer(const ConnectorKind& kind, ConnectorServices services)
    : kind_(kind),
      name_(record::fromWire<connector::ApplicationNameEnum>(kind.application).value()),
      services_(std::move(services)),
      id_(lookUpConnectorIdentity(services_.executor, services_.database, services_.data,
                                  kind.application)) {
  boost::asio::co_spawn(services_.executor, enterConnections(id_, name_, std::string(kind.server)),
                        boost::asio::detached);
  watchConnectivity(services_.executor, services_.segment);
  startDailyCacheTick(services_.executor);
}

const std::vector<server::Endpoint>& ConnectorServer::endpoints() {
  if (!endpoints_) {
    endpoints_.emplace();
    for (const auto& route : kRoutes) {
      server::ResultHandler handler = [type = std::string(route.type)](Request& request) {
        return routing(type, request);
      };
      endpoints_->push_back(route.post ? server::Endpoint::post(router, route.route, std::move(handler))
                                       : server::Endpoint::get(router, route.route, std::move(handler)));
    }
  }
  return *endpoints_;
}

Task<Result> ConnectorServer::routing(std::string type, Request& request) {
  Response provisional(200);
  auto& context = provisional.context();
  context["application"] = type == "connect" ? std::string() : request.param("application");
  context["type"] = std::move(type);
  context["body"] = bodyText(request.body());
  co_return Result(std::move(provisional));
}

server::Middleware ConnectorServer::dispatchStage(std::vector<ConnectorServer*> servers) {
  auto order = std::make_shared<const std::vector<ConnectorServer*>>(std::move(servers));
  return [order](server::Handler inner) -> server::Handler {
    return [order, inner = std::move(inner)](Request& request) { return dispatch(order, inner, request); };
  };
}

Task<Response> ConnectorServer::dispatch(std::shared_ptr<const std::vector<ConnectorServer*>> servers,
                                         const server::Handler& inner, Request& request) {
  Response answer = co_await inner(request);
  if (!answer.context().contains("type")) co_return answer;  // not a connector route's answer
  // Connector identifiers first, so that an application registered under another connector's
  // identifier never takes that connector's requests; then the identifiers connects answered.
  for (const Claim by : {Claim::byConnector, Claim::byConnectAnswer}) {
    for (ConnectorServer* server : *servers) {
      std::optional<Response> real;
      std::optional<ConnectorError> refused;
      try {
        real = co_await server->claim(answer, by);
      } catch (const ConnectorError& e) {
        refused = e;
      }
      if (refused) co_return refused->answer();
      if (real) co_return std::move(*real);
    }
  }
  co_return unclaimedAnswer(answer);
}

Task<std::optional<Response>> ConnectorServer::claim(Response& answer, Claim by) {
  auto& context = answer.context();
  const std::string type = context["type"];
  const std::string application = context["application"];
  std::string body = context["body"];

  if (type == "connect") {
    if (by == Claim::byConnectAnswer) co_return std::nullopt;
    auto connection = readConnection(body);
    const auto name = connection.application->name.get();
    // The application's server claims it; until its identifier is known (at start) it is found
    // by its name, and its connect waits for the identifier.
    const auto entry = connections().find(name);
    const bool mine = entry != connections().end()
                          ? id_.done() && !id_.failed() && id_.value() == entry->second
                          : name == name_;
    if (!mine) co_return std::nullopt;
    Response real = co_await connectHandle(std::move(connection));
    co_return real;
  }

  if (application.empty()) co_return std::nullopt;
  if (by == Claim::byConnectAnswer) {
    // An application of this name and platform registered before the plug-in's first connect
    // keeps its own identifier, and connect answers that one: the plug-in names it from then on.
    if (!state_ || state_->application->id.get() != application) co_return std::nullopt;
  } else {
    if (!id_.done()) {
      try {
        co_await id_.get();
      } catch (const std::exception&) {
      }
    }
    // A server without an identifier claims nothing, so the other connectors keep working.
    if (id_.failed() || id_.value() != application) co_return std::nullopt;
  }

  std::optional<Response> real;
  if (type == "onboarded") {
    real = co_await onboardedHandle(std::move(body));
  } else if (type == "snapshot") {
    real = co_await snapshotHandle();
  } else if (type == "track") {
    real = co_await trackHandle(std::move(body));
  } else if (type == "create") {
    real = co_await createHandle(std::move(body));
  } else if (type == "reaction") {
    real = co_await reactionHandle(application, std::move(body));
  } else if (type == "intention") {
    real = co_await intentionHandle(std::move(body));
  } else if (type == "suggestion") {
    real = co_await suggestionHandle(std::move(body));
  } else {
    throw std::logic_error("Type was unknown.");
  }
  co_return real;
}

Response ConnectorServer::unclaimedAnswer(Response& answer) {
  if (answer.context().at("type") == "connect") {
    return ConnectorError(404, "No connector of this service serves that application").answer();
  }
  return ConnectorError(404, "No connector has this identifier: use the application id of the connect answer")
      .answer();
}

Task<void> ConnectorServer::waitConnected() {
  if (connected_.done()) co_return;
  const std::optional<bool> open = co_await server::waitWithin(connected_, kGateLimit);
  if (!open) {
    throw ConnectorError(503, "The connector has not connected in this run of the service: send POST "
                              "/connect first");
  }
}

}  // namespace kalvex::service
