// The endpoints through which editor, IDE and browser plug-ins ("connectors") talk to the
// service: POST "/connect" and seven routes "/<application>/<type>", where <application> is the
// connector identifier the plug-in got from its connect answer.
//
// A connector request is answered in two stages:
// 1. Route stage: every connector server registers the same eight routes; whichever router
//    answers first gives a provisional answer whose context names the identifier, the type and
//    the body text. It does not depend on the server.
// 2. Dispatch stage: one middleware for all the servers. The server whose identifier is the
//    answer's claims it and replaces it with the real answer of that type; "/connect" is claimed
//    by the server of the application name in its body. A provisional answer nobody claimed
//    becomes a clear error, so it never reaches the wire.
//
// Connect registers the plug-in's application under the connector identifier, but registration
// keeps an application of the same name and platform that was registered before (through
// "/applications/register"), with that one's identifier, and the connect answer carries it. So a
// connector serves two identifiers: its own, and the one its last connect answered; its own
// wins where the two meet.
//
// Every endpoint but "/connect" waits, at most kGateLimit, until its connector has connected once
// in this run of the service. Bad input is answered 400 with {"error": "<reason>"}; failures of
// the service's own API reach the error middleware: the store's own answers (another program's
// lock 503, a full disk 507, a damaged content file 500 naming it) with their status and message,
// anything else 500. The suggestion and intention routes answer the fragments they cannot use
// with their own 500 and a JSON text that says why.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analytics/api/segment_api.h"
#include "analytics/model/profile_records.h"
#include "connector/api/connector_api.h"
#include "connector/model/connection_records.h"
#include "core/api/application_api.h"
#include "core/api/applications_api.h"
#include "core/api/asset_api.h"
#include "core/api/assets_api.h"
#include "core/api/format_api.h"
#include "core/api/user_api.h"
#include "core/api/well_known_api.h"
#include "database/database.h"
#include "facades/assets_database_facade.h"
#include "server/assets/collection_body.h"
#include "server/runtime/endpoint.h"
#include "common/loop/loop_future.h"
#include "common/loop/serial_worker.h"
#include "service/connector_servers/connector_kind.h"

namespace kalvex::ml {
class AssetClassifyFacade;
}

namespace kalvex::service {

template <class T>
using ClientFuture = server::LoopFuture<std::shared_ptr<T>>;

// What the connector context hands to every connector server.
struct ConnectorServices {
  boost::asio::any_io_executor executor;
  database::Database& database;
  // The collection's kept texts, which a save suggestion reads the assets it compares from.
  storage::AssetsDatabaseFacade& assetsFacade;
  ml::AssetClassifyFacade& classifier;
  // The data directory, read once the store has opened.
  std::function<std::filesystem::path()> data;
  // The service identifier.
  server::LoopFuture<std::string> os;
  // The analytics client; null when analytics is off.
  analytics::SegmentApi* segment = nullptr;
  // The client of the service's own connector endpoints.
  ClientFuture<connector::ConnectorApi> internal;
  ClientFuture<core::ApplicationsApi> applicationsApi;
  ClientFuture<core::ApplicationApi> applicationApi;
  ClientFuture<core::AssetsApi> assetsApi;
  ClientFuture<core::AssetApi> assetApi;
  ClientFuture<core::UserApi> userApi;
  ClientFuture<core::FormatApi> formatApi;
  ClientFuture<core::WellKnownApi> wellKnownApi;
  // The stored assets' listing (GET "/assets") inside another answer's frame, made in the
  // process: an asset's connector text is its listing text, so nothing is read again.
  std::function<server::Task<server::Response>(const server::CollectionFrame&)> collection;
};

class ConnectorServer {
 public:
  // How long a request waits for its connector's first connect before it is refused.
  static constexpr std::chrono::milliseconds kGateLimit{30000};

  // Starts the identity lookup; the server enters `connections` once its identifier is known.
  ConnectorServer(const ConnectorKind& kind, ConnectorServices services);
  ConnectorServer(const ConnectorServer&) = delete;
  ConnectorServer& operator=(const ConnectorServer&) = delete;

  server::Router router;
  // The eight routes, in the order they are registered.
  const std::vector<server::Endpoint>& endpoints();
  // The dispatch stage of `servers`, asked in that order: the first to claim an answer gives the
  // real one, and an answer no server claims becomes a 404 (unknown identifier or application).
  // One layer for all of them, so a request that is no connector's pays for one, not for each.
  static server::Middleware dispatchStage(std::vector<ConnectorServer*> servers);

  const ConnectorKind& kind() const { return kind_; }
  connector::ApplicationNameEnum applicationName() const { return name_; }
  // The connector identifier (the identity file's).
  const server::LoopFuture<std::string>& id() const { return id_; }

  // Application name to connector identifier, for every server whose identifier is known.
  static std::map<connector::ApplicationNameEnum, std::string>& connections();

 private:
  // The route stage: the provisional answer of a request of `type`.
  static server::Task<server::Result> routing(std::string type, server::Request& request);
  // Which identifier a claim goes by: the connector's own, or the one its connect answered.
  enum class Claim { byConnector, byConnectAnswer };
  // The dispatch stage: the real answer when this server claims `answer`.
  server::Task<std::optional<server::Response>> claim(server::Response& answer, Claim by);
  static server::Task<server::Response> dispatch(std::shared_ptr<const std::vector<ConnectorServer*>> servers,
                                                 const server::Handler& inner, server::Request& request);
  static server::Response unclaimedAnswer(server::Response& answer);

  // Waits for the first connect of the run, at most kGateLimit.
  server::Task<void> waitConnected();

  server::Task<server::Response> connectHandle(connector::SeededConnectorConnection connection);
  server::Task<server::Response> connectOnce(connector::SeededConnectorConnection connection);
  server::Task<void> identify();
  void identifyWhenSignedIn();
  server::Task<server::Response> snapshotHandle();
  server::Task<server::Response> onboardedHandle(std::string body);
  server::Task<server::Response> createHandle(std::string body);
  server::Task<void> reclassify(std::string asset, std::string ext);
  server::Task<server::Response> trackHandle(std::string body);
  server::Task<server::Response> intentionHandle(std::string body);
  server::Task<server::Response> suggestionHandle(std::string body);
  server::Task<server::Response> reactionHandle(std::string application, std::string body);
  // The extension of a fragment sent without one: the intention's, or the classifier's.
  server::Task<std::optional<std::string>> extensionOf(const std::string& text);

  const ConnectorKind& kind_;
  connector::ApplicationNameEnum name_;
  ConnectorServices services_;
  server::LoopFuture<std::string> id_;
  // Opened with true by the first successful connect of the run; never closed again.
  server::LoopFuture<bool> connected_;
  // Connects of this server run one after the other: each waits for the one before.
  server::LoopFuture<bool> lastConnect_ = server::LoopFuture<bool>::ready(true);
  // What connect answers, and this connector's analytics identity; set by the first connect.
  std::optional<connector::Context> state_;
  std::optional<analytics::IdentifiedSegmentProfile> profile_;
  bool waitingForSignIn_ = false;
  std::optional<std::vector<server::Endpoint>> endpoints_;
  // Makes an advised suggestion's texts off the loop. Declared last, so destroyed first: its job under way
  // ends before the members go.
  server::SerialWorker snapshots_{services_.executor};
};

}  // namespace kalvex::service
