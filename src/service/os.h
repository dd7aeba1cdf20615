// The composition root: builds the service's object graph and boots it.
//
// The constructor makes only the directory finder, the device source, the free-port search and
// the start time. Every other member is built on its first read and kept for the life of the
// process; reading `runtime` builds the whole graph in one pass. Boot starts with the first
// listener of the state stream and publishes exactly one event there: a ServerState, or the
// failure that stopped it (a store that does not open, no port that can be bound, a member that
// cannot be built).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/api/application_api.h"
#include "core/api/applications_api.h"
#include "core/api/asset_api.h"
#include "core/api/assets_api.h"
#include "core/api/format_api.h"
#include "core/api/loopback_api_client.h"
#include "core/api/os_api.h"
#include "core/api/pkce_api.h"
#include "core/api/tag_api.h"
#include "core/api/user_api.h"
#include "core/api/users_api.h"
#include "core/api/website_api.h"
#include "core/api/well_known_api.h"
#include "common/loop/loop_future.h"
#include "database/database.h"
#include "facades/analysis_facades.h"
#include "facades/assets_database_facade.h"
#include "facades/format_database_facade.h"
#include "facades/formats_database_facade.h"
#include "ml/facades/asset_classify_facade.h"
#include "server/applications/application_internal_server.h"
#include "server/applications/applications_internal_server.h"
#include "server/asset/asset_internal_server.h"
#include "server/assets/assets_internal_server.h"
#include "server/connectivity/connectivity_internal_server.h"
#include "server/didoz_erude/didoz_erude_internal_server.h"
#include "server/format/format_internal_server.h"
#include "server/formats/formats_internal_server.h"
#include "server/html/html_internal_server.h"
#include "server/metrics/metrics_internal_server.h"
#include "server/notifications/notifications_internal_server.h"
#include "server/os/os_internal_server.h"
#include "server/pkce/pkce_internal_server.h"
#include "server/runtime/runtime.h"
#include "server/shares/share_internal_server.h"
#include "server/shares/shares_internal_server.h"
#include "server/tags/tag_internal_server.h"
#include "server/tags/tags_internal_server.h"
#include "server/user/user_internal_server.h"
#include "server/users/users_internal_server.h"
#include "server/websites/website_internal_server.h"
#include "server/websites/websites_internal_server.h"
#include "server/well_known/well_known_internal_server.h"
#include "analytics/api/segment_api.h"
#include "service/connector_context.h"
#include "service/custom_url_schemes_handler.h"
#include "service/directory_finder.h"
#include "service/local_notifications.h"
#include "service/notification_reactions.h"
#include "service/state_stream.h"
#include "service/ui_interactions.h"

namespace kalvex::service {

namespace asio = boost::asio;

// The clients of the service's own API over one loopback transport: made together once the
// port is bound, or all failed with the reason there is none.
struct LoopbackApis {
  server::LoopFuture<std::shared_ptr<core::FormatApi>> format;
  server::LoopFuture<std::shared_ptr<core::AssetApi>> asset;
  server::LoopFuture<std::shared_ptr<core::AssetsApi>> assets;
  server::LoopFuture<std::shared_ptr<core::ApplicationsApi>> applications;
  server::LoopFuture<std::shared_ptr<core::ApplicationApi>> application;
  server::LoopFuture<std::shared_ptr<core::WellKnownApi>> wellKnown;
  server::LoopFuture<std::shared_ptr<core::TagApi>> tag;
  server::LoopFuture<std::shared_ptr<core::WebsiteApi>> website;
  server::LoopFuture<std::shared_ptr<core::UserApi>> user;
  server::LoopFuture<std::shared_ptr<core::PKCEApi>> pkce;
  server::LoopFuture<std::shared_ptr<core::UsersApi>> users;
  server::LoopFuture<std::shared_ptr<core::OSApi>> os;
  // The transport itself, for the connectors' own calls.
  server::LoopFuture<core::ApiTransport*> transport;

  // Each client over `client`, which outlives them.
  void setValue(core::LoopbackApiClient* client);
  void setError(std::exception_ptr failure);

 private:
  template <class F>
  void forEachApi(F f) {
    f(format), f(asset), f(assets), f(applications), f(application), f(wellKnown);
    f(tag), f(website), f(user), f(pkce), f(users), f(os);
  }
};

class OS {
 public:
  explicit OS(asio::io_context& loop, DirectoryFinder& finder = DirectoryFinder::instance());
  ~OS();
  OS(const OS&) = delete;
  OS& operator=(const OS&) = delete;

  // ---- members built by the constructor ----
  DirectoryFinder& finder() { return finder_; }
  // The free candidate ports, lowest first; the search runs in a background worker.
  server::LoopFuture<std::vector<uint16_t>>& availablePorts() { return availablePorts_; }
  std::chrono::steady_clock::time_point startTime() const { return startTime_; }

  // ---- members built on first read ----
  const std::string& ipV4();
  // The port the runtime listens on (the first free candidate it could bind).
  server::LoopFuture<uint16_t>& port();
  ml::AssetClassifyFacade& classification();
  database::Database& database();
  // The service identifier from ".identity/.os", once the store is open.
  server::LoopFuture<std::string>& os();
  server::WellKnownInternalServer& known();
  server::HtmlInternalServer& htmlServer();
  server::ConnectivityInternalServer& connectivity();
  // The storage facade of type Facade over the one store: one of each type, built on first use
  // and kept for the life of the process.
  template <class Facade>
  Facade& facade();
  // Clients of the service's own API, ready once the port is bound.
  LoopbackApis& apis() { return apis_; }
  server::AssetsInternalServer& assets();
  server::AssetInternalServer& asset();
  server::FormatInternalServer& format();
  server::FormatsInternalServer& formats();
  server::ApplicationsInternalServer& applications();
  server::ApplicationInternalServer& application();
  server::MetricsInternalServer& metrics();
  server::NotificationsInternalServer<LocalNotifications>& notifications();
  server::DidozErudeInternalServer& didozErude();
  server::PKCEInternalServer& pkce();
  server::UserInternalServer& user();
  server::UsersInternalServer& users();
  // The sign-in and sign-out routes ("server" among the service's members).
  server::OSInternalServer& server();
  server::ShareInternalServer& share();
  server::SharesInternalServer& shares();
  server::TagInternalServer& tag();
  server::TagsInternalServer& tags();
  server::WebsiteInternalServer& website();
  server::WebsitesInternalServer& websites();
  server::RuntimeServer& runtime();

  // ---- connectors: the analytics client and the connector context ----
  // The analytics client, built by the constructor; null when analytics is off (its endpoint or
  // write key is not set).
  analytics::SegmentApi* segment() { return segment_.get(); }
  // What the connector context is built from: this service's store, classifier, identifier,
  // analytics client and loopback clients.
  ContextArguments contextArguments();
  // The connector context with its ten connector servers (the process's only one).
  Context& context();
  // ---- end of connectors ----

  // The state stream; its first listener starts boot.
  StateStream& stream();

  // A desktop shows this service (window and tray): the booted step then opens the
  // UI-interactions channel to it. Call before the loop runs.
  void useDesktop() { desktop_ = true; }

  asio::awaitable<void> boot();
  void fileUnlistedFormats();
  // Files those of `candidates` that are still unlisted, or every unlisted format without them.
  void fileFormats(const std::optional<std::vector<std::string>>& candidates);
  void writeWaitingRows();
  // The orderly stop, on the loop: no new connection is taken, the requests in flight are
  // answered (for up to kRequestGrace; then their connections are closed too), the waiting
  // rows are written, the reads still under way are ended and the store is closed with its log
  // folded into the store file. Never
  // fails; what cannot be done is logged. Nothing may use the service afterwards: the process
  // ends.
  asio::awaitable<void> stop();
  static constexpr std::chrono::milliseconds kRequestGrace{3000};
  static constexpr std::chrono::milliseconds kStoreCloseWait{2000};
  asio::awaitable<void> onBooted();
  std::chrono::microseconds totalTime();

 private:
  void attach();
  // Builds the loopback clients once the port is bound (first call only).
  void connectLoopback();
  // The storage mode every facade is built with: "dbMode", without which the start fails.
  static const std::string& storageMode();

  asio::io_context& loop_;
  DirectoryFinder& finder_;
  server::LoopFuture<std::vector<uint16_t>> availablePorts_;
  std::chrono::steady_clock::time_point startTime_;

  std::optional<std::string> ipV4_;
  std::unique_ptr<ml::AssetClassifyFacade> classification_;
  std::shared_ptr<database::LanguageClassifier> languageClassifier_;
  std::unique_ptr<database::Database> database_;
  Subscription writeBeforeExit_;
  std::optional<server::LoopFuture<std::string>> os_;
  std::unique_ptr<server::WellKnownInternalServer> known_;
  std::unique_ptr<server::HtmlInternalServer> htmlServer_;
  std::unique_ptr<server::ConnectivityInternalServer> connectivity_;
  // Before the servers, which hold references to them: destroyed after the servers.
  std::unordered_map<std::type_index, std::shared_ptr<void>> facades_;
  bool loopbackRequested_ = false;
  std::unique_ptr<core::LoopbackApiClient> loopback_;
  LoopbackApis apis_;
  std::unique_ptr<server::AssetsInternalServer> assets_;
  std::unique_ptr<server::AssetInternalServer> asset_;
  std::unique_ptr<server::FormatInternalServer> format_;
  std::unique_ptr<server::FormatsInternalServer> formats_;
  std::unique_ptr<server::ApplicationsInternalServer> applications_;
  std::unique_ptr<server::ApplicationInternalServer> application_;
  std::unique_ptr<server::MetricsInternalServer> metrics_;
  std::unique_ptr<server::NotificationsInternalServer<LocalNotifications>> notifications_;
  std::unique_ptr<server::DidozErudeInternalServer> didozErude_;
  std::unique_ptr<server::PKCEInternalServer> pkce_;
  std::unique_ptr<server::UserInternalServer> user_;
  std::unique_ptr<server::UsersInternalServer> users_;
  std::unique_ptr<server::OSInternalServer> server_;
  std::unique_ptr<server::ShareInternalServer> share_;
  std::unique_ptr<server::SharesInternalServer> shares_;
  std::unique_ptr<server::TagInternalServer> tag_;
  std::unique_ptr<server::TagsInternalServer> tags_;
  std::unique_ptr<server::WebsiteInternalServer> website_;
  std::unique_ptr<server::WebsitesInternalServer> websites_;
  server::RuntimeServer* runtime_ = nullptr;
  std::unique_ptr<StateStream> controller_;
  std::unique_ptr<CustomUrlSchemesHandler> customUrlSchemes_;
  bool desktop_ = false;
  std::unique_ptr<UIInteractions> uiInteractions_;

  // ---- connectors ----
  // Appends the connector servers to the mount list and their middlewares to the dispatch.
  void addConnectors(std::vector<server::ServerMount>& servers, std::vector<server::Middleware>& dispatch);
  std::unique_ptr<analytics::SegmentApi> segment_;
  Context* context_ = nullptr;
  // ---- end of connectors ----

  // Last, so that it ends first: the check of the format metrics on a side connection.
  std::jthread metricCheck_;
};

template <class Facade>
Facade& OS::facade() {
  std::shared_ptr<void>& slot = facades_[std::type_index(typeid(Facade))];
  if (!slot) {
    // The profiles' facade also follows the current user on the loop.
    if constexpr (std::is_constructible_v<Facade, database::Database&, std::string, asio::io_context&>) {
      slot = std::make_shared<Facade>(database(), storageMode(), loop_);
    } else {
      slot = std::make_shared<Facade>(database(), storageMode());
    }
  }
  return *static_cast<Facade*>(slot.get());
}

}  // namespace kalvex::service
