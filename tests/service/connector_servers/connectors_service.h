// Two connector servers (VS Code and JetBrains) and the UltraEdit route on a real store in a
// fresh temporary data directory, beside the real application, asset, assets, format, user and
// health servers that their loopback calls reach, all served by a real runtime (the service's middlewares and the connector
// dispatch stage) on an ephemeral loopback port. Analytics is off.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "connector/api/connector_api.h"
#include "core/api/loopback_api_client.h"
#include "database/database.h"
#include "facades/analysis_facades.h"
#include "facades/application_facades.h"
#include "facades/assets_database_facade.h"
#include "facades/content/content_file.h"
#include "facades/didoz_erude_metas_facade.h"
#include "facades/format_database_facade.h"
#include "facades/formats_database_facade.h"
#include "facades/package/package.h"
#include "facades/secrets/sealing_key.h"
#include "facades/user_facades.h"
#include "ml/facades/asset_classify_facade.h"
#include "ml/native_library.h"
#include "server/applications/application_internal_server.h"
#include "server/assets/packaged_asset.h"
#include "server/applications/applications_internal_server.h"
#include "server/asset/asset_internal_server.h"
#include "server/assets/assets_internal_server.h"
#include "server/didoz_erude/didoz_erude_internal_server.h"
#include "server/format/format_internal_server.h"
#include "server/runtime/pipeline.h"
#include "server/runtime/runtime.h"
#include "server/runtime/state.h"
#include "server/support/http_call.h"
#include "server/support/loop_thread.h"
#include "server/support/served_store.h"
#include "server/user/user_internal_server.h"
#include "server/well_known/well_known_internal_server.h"
#include "service/connector_servers/connector_kind.h"
#include "service/connector_servers/connector_server.h"
#include "service/varied_snippets.h"

namespace kalvex::service::testing {

// Serves a real store and the service's internal and connector servers over loopback HTTP, all on
// one loop thread. The constructor creates a fresh data directory and hands build() to listenOn,
// which returns the port. build() opens the store, then creates the facades, the classifier, the
// internal servers, both connector servers and a runtime listener in that order, since each step
// uses the ones before it. Once the port is known, the loopback client is made and published into
// the Apis futures that the servers already hold, so their loopback calls come back to this same
// port. Tests talk to it over HTTP through call(); the direct helpers run their store work inside
// loop_.call.
class ConnectorsService {
 public:
  // `writeLock`: how long a write waits for another program's lock on the store.
  explicit ConnectorsService(database::WriteLock::Limits writeLock = {}) : writeLock_(writeLock) {
    // Suggestions fingerprint syntax trees with our native library, from the build tree.
    ::ml::setNativeLibraryAnchor(KALVEX_BINARY_DIR);
    // Each instance gets its own directory, and the destructor removes it, so no store survives
    // from one test to the next.
    data_ = server::testing::freshDataDirectory("kalvex-connectors-");
    // cache() returns process-wide state that is assigned fresh here, so entries cached against an
    // earlier instance's store are not seen by this one.
    storage::FormatsDatabaseFacade::cache() = storage::FormatsCache{};  // content is cached by format id
    // port_ stays 0 until this returns; everything below that needs the port comes after it.
    port_ = server::testing::listenOn(loop_, [this] { build(); }, listener_);
    // The servers built in build() hold these ClientFuture members already; setting their values
    // here, on the loop thread, is what lets their loopback calls go out through the client bound
    // to port_.
    loop_.call([this] {
      transport_ = core::makeLoopbackApiClient(static_cast<uint16_t>(port_));
      apis_.applications.setValue(std::make_shared<core::ApplicationsApi>(*transport_));
      apis_.application.setValue(std::make_shared<core::ApplicationApi>(*transport_));
      apis_.assets.setValue(std::make_shared<core::AssetsApi>(*transport_));
      apis_.asset.setValue(std::make_shared<core::AssetApi>(*transport_));
      apis_.user.setValue(std::make_shared<core::UserApi>(*transport_));
      apis_.format.setValue(std::make_shared<core::FormatApi>(*transport_));
      apis_.wellKnown.setValue(std::make_shared<core::WellKnownApi>(*transport_));
      apis_.internal.setValue(std::make_shared<connector::ConnectorApi>(*transport_));
      return 0;
    });
    // A connect is claimed by the server whose identifier is known.
    for (auto* connector : {vsCode_.get(), jetbrains_.get()}) loop_.run(connector->id().get());
  }

  ~ConnectorsService() {
    // The listener goes first so no new request reaches servers that are being destroyed; the
    // connector and internal servers go next because they refer to the facades and the store.
    loop_.call([this] {
      listener_.reset();
      vsCode_.reset();
      jetbrains_.reset();
      servers_.reset();
      // server::State is a process-wide instance that outlives this object, so the user published
      // by this run is cleared before the next test starts.
      server::State::instance().updateUser(std::nullopt);  // the user server published the signed-in user
      return 0;
    });
    // This second pass runs only once every server is gone; the facades go before the store they
    // were built on.
    loop_.call([this] {
      facades_.reset();
      database_.reset();
      return 0;
    });
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }

  server::testing::HttpResult call(const std::string& method, const std::string& target,
                                   const std::string& body = "") {
    // Every request carries a JSON content type, and the body is empty by default for GET and
    // HEAD.
    return server::testing::httpCall(port_, method, target, {"Content-Type: application/json"}, body);
  }

  std::filesystem::path storeFile() const { return server::testing::storeFileIn(data_); }
  unsigned port() const { return port_; }
  server::testing::LoopThread& loop() { return loop_; }
  storage::AssetsDatabaseFacade& assetsFacade() { return facades_->assets; }
  // Stores `assets` directly (storeAssetsDirectly), as a store filled long before; the
  // application they name (packaged_asset.h's) is registered first.
  void storeAllDirectly(const std::vector<core::Asset>& assets) {
    // This runs on the loop thread, like every other use of the facades, and reads the registered
    // applications first so that a second call does not register "app-1" again.
    loop_.call([&] {
      const auto registered = facades_->applications.snapshot();
      if (std::none_of(registered.begin(), registered.end(), [](const auto& a) { return *a.id == "app-1"; })) {
        facades_->applications.registerApplication(core::Application{.id = "app-1",
                                                                      .name = core::ApplicationNameEnum::VS_CODE,
                                                                      .version = "1.0.0",
                                                                      .platform = core::PlatformEnum::LINUX,
                                                                      .onboarded = true,
                                                                      .privacy = core::PrivacyEnum::OPEN});
      }
      // The assets are written straight to the store, bypassing the HTTP routes, which is how
      // thousands of them can be stored quickly.
      server::testing::storeAssetsDirectly(*database_, facades_->assets, assets);
      return 0;
    });
  }
  // A user whose global identifier is `id` stored and made the current one, as a sign-in leaves
  // them; and both undone, as a sign-out does.
  void signIn(const std::string& id) {
    // The user row is created before the current-user row that points at it; signOut undoes the
    // two in the reverse order.
    loop_.call([&] {
      core::Auth0User user;
      user.name = "Name of " + id;
      user.email = id + "@example.com";
      user.userMetadata = core::Auth0UserMetadata{.globalId = id, .cloudKey = "cloud-" + id};
      facades_->users.create(user);
      return facades_->currentUser.create(id);
    });
  }
  void signOut(const std::string& id) {
    loop_.call([&] {
      facades_->users.remove(id);
      return facades_->currentUser.remove();
    });
  }
  // Stores `count` Python assets whose texts differ (variedSnippet) and connects a VS Code
  // plug-in; its connector identifier.
  std::string storeVariedAndConnect(int count) {
    // Each asset's text comes from variedSnippet(i), so for any count the texts differ, as in
    // 0..4999 for kAssets.
    std::vector<core::Asset> assets;
    assets.reserve(count);
    for (int i = 0; i < count; ++i) assets.push_back(server::testing::packagedPythonAsset(variedSnippet(i)));
    storeAllDirectly(assets);
    const server::testing::HttpResult connected =
        call("POST", "/connect",
             Json{{"application", {{"name", "VS_CODE"}, {"version", "1.0.0"}, {"platform", "LINUX"}}}}.dump());
    EXPECT_EQ(connected.status, 200) << connected.body;
    // A failed connect yields an empty identifier, which callers such as SetUpTestSuite assert
    // against.
    return connected.status == 200 ? parseJson(connected.body)["application"]["id"].get<std::string>() : std::string();
  }
  // Damages the content file of the format (damageContentFile).
  void damageContent(const std::string& format) { server::testing::damageContentFile(loop_, data_, format); }

 private:
  // Every facade is built on the same database in "LOCAL" mode, and only the user facade also
  // takes the io_context; members are initialized in declaration order, which matches the list
  // above.
  struct Facades {
    Facades(database::Database& db, const std::string& mode, boost::asio::io_context& io)
        : assets(db, mode),
          asset(db, mode),
          formats(db, mode),
          format(db, mode),
          imageAnalyses(db, mode),
          applications(db, mode),
          application(db, mode),
          sessions(db, mode),
          session(db, mode),
          didozErudeMetas(db, mode),
          users(db, mode),
          user(db, mode, io),
          currentUser(db, mode) {}
    storage::AssetsDatabaseFacade assets;
    storage::AssetDatabaseFacade asset;
    storage::FormatsDatabaseFacade formats;
    storage::FormatDatabaseFacade format;
    storage::ImageAnalysesDatabaseFacade imageAnalyses;
    storage::ApplicationsDatabaseFacade applications;
    storage::ApplicationDatabaseFacade application;
    storage::SessionsDatabaseFacade sessions;
    storage::SessionDatabaseFacade session;
    storage::DidozErudeMetasFacade didozErudeMetas;
    storage::UsersDatabaseFacade users;
    storage::UserDatabaseFacade user;
    storage::CurrentUserDatabaseFacade currentUser;
  };
  // Each future is handed to the servers and connectors in build() before it has a value, and is
  // filled in the constructor once the port exists.
  struct Apis {
    ClientFuture<core::ApplicationsApi> applications;
    ClientFuture<core::ApplicationApi> application;
    ClientFuture<core::AssetsApi> assets;
    ClientFuture<core::AssetApi> asset;
    ClientFuture<core::UserApi> user;
    ClientFuture<core::FormatApi> format;
    ClientFuture<core::WellKnownApi> wellKnown;
    ClientFuture<connector::ConnectorApi> internal;
  };
  // The service is passed in so the servers can read its executor, data_, apis_ and
  // classification_; build() therefore has to set classification_ before it constructs this.
  struct Servers {
    Servers(database::Database& db, Facades& f, ConnectorsService& s)
        : assets(server::AssetsInternalServer::Dependencies{
              .executor = s.loop_.executor(),
              .database = db,
              .assetsFacade = f.assets,
              .assetFacade = f.asset,
              .formatsFacade = f.formats,
              .imageAnalyses = f.imageAnalyses,
              .classification = *s.classification_,
              .orderedLanguages = [] { return std::vector<std::string>{}; },
              .imageAnalysis = std::make_shared<const ::ml::ImageAnalysisFacade>(),
              .supportDirectory = server::LoopFuture<std::string>::ready((s.data_ / "support").string()),
              .serviceId = server::LoopFuture<std::string>::ready("service-id-1"),
          }),
          asset(db, f.asset, s.apis_.format, s.apis_.asset),
          format(s.loop_.executor(), db, f.format, s.apis_.format, s.apis_.asset, *s.classification_),
          applications(db, f.applications, f.application, f.sessions, f.session, s.apis_.applications),
          application(db, f.application, s.apis_.application),
          known([&db]() -> server::Task<void> { co_await db.waitForOpen(); }, "1.0.0"),
          didozErude(db, s.apis_.assets, s.apis_.applications, f.didozErudeMetas, s.apis_.asset),
          user(db, f.user, f.currentUser, s.apis_.user) {}
    server::AssetsInternalServer assets;
    server::AssetInternalServer asset;
    server::FormatInternalServer format;
    server::ApplicationsInternalServer applications;
    server::ApplicationInternalServer application;
    server::WellKnownInternalServer known;
    server::DidozErudeInternalServer didozErude;
    server::UserInternalServer user;
  };

  // Each connector server gets its own copy. Collection requests are delegated to the assets
  // server's framedListing, so servers_ has to exist before either connector is built, and it has
  // to outlive them; the destructor resets it after both.
  ConnectorServices services() {
    return ConnectorServices{.executor = loop_.executor(),
                             .database = *database_,
                             .assetsFacade = facades_->assets,
                             .classifier = *classification_,
                             .data = [data = data_] { return data; },
                             .os = server::LoopFuture<std::string>::ready("service-id-1"),
                             .segment = nullptr,
                             .internal = apis_.internal,
                             .applicationsApi = apis_.applications,
                             .applicationApi = apis_.application,
                             .assetsApi = apis_.assets,
                             .assetApi = apis_.asset,
                             .userApi = apis_.user,
                             .formatApi = apis_.format,
                             .wellKnownApi = apis_.wellKnown,
                             .collection = [this](const server::CollectionFrame& frame) {
                               return servers_->assets.framedListing(frame);
                             }};
  }

  void build() {
    // writeLock_ is passed here, so a test can shorten how long writes wait on another program's
    // lock; for example, 100 ms makes a busy store answer promptly.
    database_ = server::testing::testStore(loop_.io(), data_, keys_, {}, writeLock_);
    database_->open();
    facades_ = std::make_unique<Facades>(*database_, "LOCAL", loop_.io());
    // The classifier is loaded from a bundle two levels above the test data directory and must
    // exist before Servers and services() dereference it.
    classification_ =
        ml::AssetClassifyFacade::fromBundle(std::filesystem::path(KALVEX_TEST_DATA) / ".." / "..");
    servers_ = std::make_unique<Servers>(*database_, *facades_, *this);
    jetbrains_ = std::make_unique<ConnectorServer>(kConnectorKinds[1], services());
    vsCode_ = std::make_unique<ConnectorServer>(kConnectorKinds[7], services());
    server::Runtime runtime;
    // Port 0 lets the system pick a free port, and listenOn reports back the one actually bound.
    runtime.port = server::LoopFuture<std::vector<uint16_t>>::ready({0});
    runtime.servers = {server::mount(servers_->assets),       server::mount(servers_->asset),
                       server::mount(servers_->format),       server::mount(servers_->applications),
                       server::mount(servers_->application),  server::mount(servers_->known),
                       server::mount(servers_->didozErude),   server::mount(servers_->user),
                       server::mount(*jetbrains_),            server::mount(*vsCode_)};
    // The dispatch stage lets a connect be claimed by whichever of the two connector servers knows
    // its identifier, as the constructor's last loop sets up.
    runtime.middlewares =
        server::serviceMiddlewares({.dispatch = {ConnectorServer::dispatchStage({vsCode_.get(), jetbrains_.get()})}});
    // The listener takes ownership of the runtime, and with it the mounts that refer to servers_
    // and the connectors.
    listener_ = std::make_unique<server::RuntimeListener>(loop_.executor(), std::move(runtime));
  }

  database::WriteLock::Limits writeLock_;
  std::filesystem::path data_;
  // loop_ is declared before every object it serves, so it is destroyed after them; the destructor
  // has already emptied those pointers on the loop thread itself.
  server::testing::LoopThread loop_;
  storage::MemoryKeyStore keys_;
  std::unique_ptr<database::Database> database_;
  std::unique_ptr<Facades> facades_;
  std::unique_ptr<ml::AssetClassifyFacade> classification_;
  Apis apis_;
  std::unique_ptr<core::LoopbackApiClient> transport_;
  std::unique_ptr<Servers> servers_;
  std::unique_ptr<ConnectorServer> jetbrains_;
  std::unique_ptr<ConnectorServer> vsCode_;
  std::unique_ptr<server::RuntimeListener> listener_;
  // Written once by the constructor and read by call() and the loopback client.
  unsigned port_ = 0;
};

}  // namespace kalvex::service::testing
