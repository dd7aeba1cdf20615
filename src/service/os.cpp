#include "service/os.h"

#include <future>
#include <mutex>

#include "common/install_layout.h"
#include "common/record/record.h"
#include "database/uuid.h"
#include "facades/format_metrics_database_facade.h"
#include "facades/secrets/key_store.h"
#include "facades/secrets/sealing_key_source.h"
#include "server/runtime/automated_port.h"
#include "server/runtime/connectivity_checker.h"
#include "server/runtime/pipeline.h"
#include "server/runtime/state.h"
#include "service/crash_reporter.h"
#include "service/deployment_info.h"
#include "service/device_info.h"
#include "service/env_conf.h"
#include "service/env_file.h"
#include "service/identity_io.h"
#include "service/private_folders.h"
#include "service/logger.h"
#include "service/process_exit.h"
#include "service/store_language_classifier.h"

namespace kalvex::service {

namespace {

template <class T, class F>
void whenDone(asio::io_context& loop, server::LoopFuture<T> future, F then) {
  asio::co_spawn(
      loop,
      [future, then]() -> asio::awaitable<void> {
        try {
          then(co_await future.get());
        } catch (const std::exception& e) {
          logger().error("A boot continuation failed", e);
        }
      },
      asio::detached);
}

}  // namespace

// Only "LOCAL" is served; any other mode is kept, as configured, and its storage calls fail.
const std::string& OS::storageMode() {
  const std::string& mode = EnvConf::required(EnvConf::dbMode());
  static std::once_flag noted;
  if (mode != "LOCAL") {
    std::call_once(noted, [&] {
      logger().warning("dbMode \"" + mode + "\" is not served (only LOCAL is): storage requests will fail");
    });
  }
  return mode;
}

void LoopbackApis::setValue(core::LoopbackApiClient* client) {
  forEachApi([client](auto& future) {
    using Api = typename std::decay_t<decltype(future.value())>::element_type;
    future.setValue(std::make_shared<Api>(*client));
  });
  transport.setValue(client);
}

// Without a port there is no API to reach: the waiters get the failure, not a hang.
void LoopbackApis::setError(std::exception_ptr failure) {
  forEachApi([failure](auto& future) { future.setError(failure); });
  transport.setError(failure);
}

OS::OS(asio::io_context& loop, DirectoryFinder& finder) : loop_(loop), finder_(finder) {
  server::spawnInto(loop_, availablePorts_, [] { return server::AutomatedPort::available(); });
  segment_ = analytics::SegmentApi::fromSettings(EnvConf::segmentEndpoint(), EnvConf::segmentWriteKey());
  if (!segment_) logger().info("Analytics is off: segmentEndpoint or segmentWriteKey is not set");
  startTime_ = std::chrono::steady_clock::now();
}

const std::string& OS::ipV4() {
  if (!ipV4_) ipV4_ = server::AutomatedPort::ipV4();
  return *ipV4_;
}

server::LoopFuture<uint16_t>& OS::port() {
  return runtime().boundPort();
}

ml::AssetClassifyFacade& OS::classification() {
  if (!classification_) {
    classification_ = ml::AssetClassifyFacade::fromBundle(bundleDirectory());
  }
  return *classification_;
}

database::Database& OS::database() {
  if (!database_) {
    languageClassifier_ = std::make_shared<StoreLanguageClassifier>(classification());
    // The key is found on first use, once the store can say whether it holds sealed values.
    auto secrets = storage::secretBoxOf(std::make_shared<storage::SealingKeySource>(finder_.support().string()),
                                        [this] { return database_->hasSealedValues(); });
    database_ = std::make_unique<database::Database>(
        loop_, database::DatabaseOptions{
                   .machineName = [] { return DeviceInfo::machineName(); },
                   .dataDirectory = [this] { return finder_.data(); },
                   .classifier = languageClassifier_,
                   .platform = core::PlatformEnum::LINUX,
                   .onCreated = [] { logger().debug("Database created"); },
                   .secrets = std::move(secrets),
               });
    writeBeforeExit_ = beforeExit([this] { writeWaitingRows(); });
  }
  return *database_;
}

OS::~OS() { writeBeforeExit_.cancel(); }

// What waits to be written (the metric rows of new formats) goes to the store before the
// process ends: on the loop, waited for at most two seconds when the end comes from another
// thread while the loop runs.
void OS::writeWaitingRows() {
  if (!database_ || !database_->isOpen() || storageMode() != "LOCAL") return;
  auto write = [db = database_.get()] { storage::FormatMetricsDatabaseFacade::write(*db); };
  if (loop_.stopped() || loop_.get_executor().running_in_this_thread()) {
    write();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto written = done->get_future();
  asio::post(loop_, [write, done] {
    try {
      write();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  if (written.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
    logger().warning("The store was busy at the exit; the metric rows of new formats are filed at the next start");
    return;
  }
  written.get();
}

asio::awaitable<void> OS::stop() {
  // Only what started is said to stop: after a failed start the store may never have opened,
  // nor the local API served.
  const bool serving = runtime_ && runtime_->started().done() && !runtime_->started().failed();
  const bool storeOpen = database_ && database_->isOpen();
  if (serving || storeOpen) {
    logger().info(std::string("Stopping: ") + (serving ? "finishing the requests in flight" : "") +
                  (serving && storeOpen ? " and " : "") + (storeOpen ? "closing the store" : ""));
  }
  try {
    if (runtime_) co_await runtime_->stop(kRequestGrace);
  } catch (const std::exception& e) {
    logger().error("Stopping the local API failed", e);
  }
  // The close has what is attached write its waiting rows (the format metrics) first, then ends
  // the reads still under way: no connection is left to take their answers.
  if (database_) {
    try {
      if (co_await database_->closeTurning(kStoreCloseWait) && storeOpen) logger().info("The store is closed");
    } catch (const std::exception& e) {
      logger().error("Closing the store failed", e);
    }
  }
}

server::LoopFuture<std::string>& OS::os() {
  if (!os_) {
    os_.emplace();
    server::spawnInto(loop_, *os_, [this]() -> server::Task<std::string> {
      // The open runs the migrations, which write and rename identity files.
      co_await database().waitForOpen();
      co_return readOrCreateIdentity(identityFile(finder_.data(), "os"), database::randomUuidV4(), std::nullopt);
    });
  }
  return *os_;
}

server::WellKnownInternalServer& OS::known() {
  if (!known_) {
    known_ = std::make_unique<server::WellKnownInternalServer>(
        [this]() -> server::Task<void> {
          co_await database().waitForOpen();
          // One statement on the applications table: it fails as the store fails, and costs
          // the same whatever the store holds. Its first step is enough; no row is copied out.
          database().connection().prepare("SELECT 1 FROM moor_applications LIMIT 1;").step();
        },
        DeploymentInfo::version());
  }
  return *known_;
}

server::HtmlInternalServer& OS::htmlServer() {
  if (!htmlServer_) htmlServer_ = std::make_unique<server::HtmlInternalServer>();
  return *htmlServer_;
}

server::ConnectivityInternalServer& OS::connectivity() {
  if (!connectivity_) {
    // The public resolvers unless "connectivityProbes" names other targets; a value that does
    // not parse turns the checks off (with its warning) rather than probing the defaults.
    auto targets = EnvConf::setting("connectivityProbes")
                       ? EnvConf::setting("connectivityProbes", server::ConnectivityChecker::parseTargets,
                                          "a list of address:port targets separated by commas",
                                          "connectivity checks are off and the network counts as unreachable")
                       : server::ConnectivityChecker::defaultTargets();
    // How often reachability is checked, and so how soon queued analytics events are replayed
    // once the network returns.
    const auto interval = EnvConf::millisecondsSetting("connectivityIntervalMs", server::ConnectivityChecker::kInterval);
    auto checker = std::make_shared<server::ConnectivityChecker>(
        loop_.get_executor(), targets.value_or(std::vector<server::ConnectivityChecker::Target>{}),
        server::ConnectivityChecker::kTimeout, interval);
    connectivity_ = std::make_unique<server::ConnectivityInternalServer>(
        loop_.get_executor(), server::State::instance(), std::move(checker));
  }
  return *connectivity_;
}

void OS::connectLoopback() {
  if (loopbackRequested_) return;
  loopbackRequested_ = true;
  auto bound = runtime_->boundPort();
  server::spawnInto(loop_, apis_, [this, bound]() -> server::Task<core::LoopbackApiClient*> {
    const uint16_t port = co_await bound.get();
    loopback_ = core::makeLoopbackApiClient(port);
    co_return loopback_.get();
  });
}

server::AssetsInternalServer& OS::assets() {
  if (!assets_) {
    assets_ =
        std::make_unique<server::AssetsInternalServer>(server::AssetsInternalServer::Dependencies{
            .executor = loop_.get_executor(),
            .database = database(),
            .assetsFacade = facade<storage::AssetsDatabaseFacade>(),
            .assetFacade = facade<storage::AssetDatabaseFacade>(),
            .formatsFacade = facade<storage::FormatsDatabaseFacade>(),
            .imageAnalyses = facade<storage::ImageAnalysesDatabaseFacade>(),
            .classification = classification(),
            .orderedLanguages = [this] { return metrics().orderedLanguages(); },
            .imageAnalysis = std::make_shared<const ::ml::ImageAnalysisFacade>(),
            .supportDirectory = server::LoopFuture<std::string>::ready(finder_.support().string()),
            .serviceId = os(),
        });
  }
  return *assets_;
}

server::AssetInternalServer& OS::asset() {
  if (!asset_) {
    asset_ = std::make_unique<server::AssetInternalServer>(database(), facade<storage::AssetDatabaseFacade>(),
                                                           apis_.format, apis_.asset);
  }
  return *asset_;
}

server::FormatInternalServer& OS::format() {
  if (!format_) {
    format_ = std::make_unique<server::FormatInternalServer>(loop_.get_executor(), database(),
                                                             facade<storage::FormatDatabaseFacade>(), apis_.format,
                                                             apis_.asset, classification());
  }
  return *format_;
}

server::FormatsInternalServer& OS::formats() {
  if (!formats_) formats_ = std::make_unique<server::FormatsInternalServer>(facade<storage::FormatsDatabaseFacade>());
  return *formats_;
}

server::ApplicationsInternalServer& OS::applications() {
  if (!applications_) {
    applications_ = std::make_unique<server::ApplicationsInternalServer>(
        database(), facade<storage::ApplicationsDatabaseFacade>(),
        facade<storage::ApplicationDatabaseFacade>(),
        facade<storage::SessionsDatabaseFacade>(), facade<storage::SessionDatabaseFacade>(),
        apis_.applications);
  }
  return *applications_;
}

server::ApplicationInternalServer& OS::application() {
  if (!application_) {
    application_ = std::make_unique<server::ApplicationInternalServer>(
        database(), facade<storage::ApplicationDatabaseFacade>(), apis_.application);
  }
  return *application_;
}

server::MetricsInternalServer& OS::metrics() {
  if (!metrics_) {
    metrics_ = std::make_unique<server::MetricsInternalServer>(
        database(), facade<storage::FormatMetricsDatabaseFacade>());
  }
  return *metrics_;
}

server::NotificationsInternalServer<LocalNotifications>& OS::notifications() {
  if (!notifications_) {
    // The process's one notification service; a click on a "launch_auth" one starts the sign-in.
    notifications_ = std::make_unique<server::NotificationsInternalServer<LocalNotifications>>(
        loop_.get_executor(), LocalNotifications::instance(signInOnClick(apis_.os)));
  }
  return *notifications_;
}

server::DidozErudeInternalServer& OS::didozErude() {
  if (!didozErude_) {
    didozErude_ = std::make_unique<server::DidozErudeInternalServer>(
        database(), apis_.assets, apis_.applications, facade<storage::DidozErudeMetasFacade>(),
        apis_.asset);
  }
  return *didozErude_;
}

server::PKCEInternalServer& OS::pkce() {
  if (!pkce_) {
    pkce_ = std::make_unique<server::PKCEInternalServer>(
        database(), os(), facade<storage::PKCEDatabaseFacade>(), apis_.pkce, EnvConf::kWebApp);
  }
  return *pkce_;
}

server::UserInternalServer& OS::user() {
  if (!user_) {
    user_ = std::make_unique<server::UserInternalServer>(database(), facade<storage::UserDatabaseFacade>(),
                                                         facade<storage::CurrentUserDatabaseFacade>(), apis_.user);
  }
  return *user_;
}

server::UsersInternalServer& OS::users() {
  if (!users_) {
    user();  // the users server signs users in through the user server's client
    users_ = std::make_unique<server::UsersInternalServer>(
        database(), facade<storage::UsersDatabaseFacade>(), apis_.users, user_->internal());
    users_->linkSignIn(pkce().link());
  }
  return *users_;
}

server::OSInternalServer& OS::server() {
  if (!server_) {
    server_ = std::make_unique<server::OSInternalServer>(apis_.os, users().internal(), pkce(),
                                                         user().internal(), EnvConf::kWebApp);
  }
  return *server_;
}

server::ShareInternalServer& OS::share() {
  if (!share_) {
    share_ = std::make_unique<server::ShareInternalServer>(database(), facade<storage::ShareDatabaseFacade>());
  }
  return *share_;
}

server::SharesInternalServer& OS::shares() {
  if (!shares_) {
    // The collection and the single share share one share facade.
    shares_ = std::make_unique<server::SharesInternalServer>(
        database(), facade<storage::CurrentUserDatabaseFacade>(), facade<storage::SharesDatabaseFacade>(),
        facade<storage::ShareDatabaseFacade>(), facade<storage::AssetsDatabaseFacade>());
  }
  return *shares_;
}

server::TagInternalServer& OS::tag() {
  if (!tag_) {
    tag_ = std::make_unique<server::TagInternalServer>(
        database(), facade<storage::TagDatabaseFacade>(), apis_.tag, apis_.asset, apis_.format,
        facade<storage::FormatDatabaseFacade>(), facade<storage::AssetDatabaseFacade>());
  }
  return *tag_;
}

server::TagsInternalServer& OS::tags() {
  if (!tags_) {
    tags_ = std::make_unique<server::TagsInternalServer>(
        database(), facade<storage::TagsDatabaseFacade>(), apis_.asset, apis_.tag, apis_.format,
        facade<storage::FormatDatabaseFacade>(), facade<storage::AssetDatabaseFacade>(),
        facade<storage::AssetsDatabaseFacade>());
  }
  return *tags_;
}

server::WebsiteInternalServer& OS::website() {
  if (!website_) {
    website_ = std::make_unique<server::WebsiteInternalServer>(
        database(), facade<storage::WebsiteDatabaseFacade>(), apis_.website, apis_.asset,
        apis_.format, facade<storage::FormatDatabaseFacade>(), facade<storage::AssetDatabaseFacade>());
  }
  return *website_;
}

server::WebsitesInternalServer& OS::websites() {
  if (!websites_) {
    websites_ = std::make_unique<server::WebsitesInternalServer>(
        database(), facade<storage::WebsitesDatabaseFacade>(), apis_.asset, apis_.website,
        apis_.format, facade<storage::FormatDatabaseFacade>(), facade<storage::AssetDatabaseFacade>(),
        facade<storage::AssetsDatabaseFacade>());
  }
  return *websites_;
}

server::RuntimeServer& OS::runtime() {
  if (runtime_) return *runtime_;
  server::Runtime runtime;
  runtime.address = ipV4();
  runtime.port = availablePorts_;
  // Servers in mounting order: for a route two servers serve, the earlier one answers.
  runtime.servers = {
      server::mount(pkce()),         server::mount(asset()),         server::mount(assets()),
      server::mount(applications()), server::mount(formats()),       server::mount(format()),
      server::mount(known()),        server::mount(notifications()), server::mount(users()),
      server::mount(user()),         server::mount(server()),        server::mount(metrics()),
      server::mount(application()),  server::mount(shares()),        server::mount(share()),
      server::mount(connectivity()), server::mount(didozErude()),    server::mount(htmlServer()),
      server::mount(website()),      server::mount(websites()),      server::mount(tag()),
      server::mount(tags())};
  server::PipelineOptions pipeline;
  addConnectors(runtime.servers, pipeline.dispatch);
  auto webAppOrigins = EnvConf::setting("webAppOrigins", server::OriginPolicy::originsFromSetting,
                                        "a list of origins (scheme://host[:port]) separated by commas",
                                        "no other web application's origin is allowed");
  pipeline.origins = server::serviceOriginPolicy(EnvConf::kWebApp, EnvConf::domain(),
                                                 webAppOrigins ? std::move(*webAppOrigins) : std::vector<std::string>{},
                                                 &pkce());
  if (CrashReporter::instance().enabled()) {
    pipeline.captureFailure =
        [](std::exception_ptr failure) -> server::Task<std::optional<std::string>> {
      co_return CrashReporter::instance().captureException("Exception", errorText(failure));
    };
  }
  runtime.middlewares = server::serviceMiddlewares(std::move(pipeline));
  runtime.hotReload = false;
  runtime_ = &server::RuntimeServer::create(loop_.get_executor(), std::move(runtime));
  connectLoopback();
  whenDone(loop_, runtime_->started(), [this](const std::string& text) {
    logger().info(text);
    asio::co_spawn(loop_, onBooted(), asio::detached);
  });
  return *runtime_;
}

StateStream& OS::stream() {
  if (!controller_) {
    controller_ = std::make_unique<StateStream>([this] {
      logger().debug("stateStream#onListen");
      asio::co_spawn(loop_, boot(), asio::detached);
    });
  }
  return *controller_;
}

void OS::attach() {
  // Headless: there is no window to size and show.
  logger().debug("OS#attach");
  if (customUrlSchemes_) throw std::logic_error("The custom-URL-scheme handler is already set");
  customUrlSchemes_ = std::make_unique<CustomUrlSchemesHandler>();
  customUrlSchemes_->open("scheme");  // not waited for: without a host it just fails
}

// New formats reach their metric rows within a second of their creation; a process stopped
// before that (kill -9, a power cut) left them unlisted.
// The question of which formats no metric lists is asked on a side connection: at tens of
// thousands of formats it costs a tenth of a second or more, which the loop would not answer in.
// Only the few it finds are looked at on the loop. The rows are read there too, for the first
// addition after the start, which would otherwise read and parse them all on the loop.
void OS::fileUnlistedFormats() {
  if (storageMode() != "LOCAL") return;
  std::shared_ptr<database::SideReaders::View> view;
  try {
    view = database().sideView(1);
  } catch (const std::exception& e) {
    logger().debug(std::string("Format metrics are checked on the loop: ") + e.what());
  }
  if (!view) {
    fileFormats(std::nullopt);
    return;
  }
  const uint64_t version = storage::FormatMetricsDatabaseFacade::rowsVersion(database());
  metricCheck_ = std::jthread([this, view = std::move(view), version]() mutable {
    std::optional<std::vector<std::string>> unlisted;
    std::shared_ptr<storage::FormatMetricAdditions::KeptRows> rows;
    try {
      unlisted = storage::FormatMetricsDatabaseFacade::unlisted(view->reader(0));
      rows = storage::FormatMetricsDatabaseFacade::readRows(database(), view->reader(0));
    } catch (const std::exception& e) {
      logger().debug(std::string("Format metrics are checked on the loop: ") + e.what());
    }
    view.reset();
    asio::post(loop_, [this, unlisted = std::move(unlisted), rows = std::move(rows), version]() mutable {
      if (database().isOpen()) storage::FormatMetricsDatabaseFacade::keepRows(database(), std::move(rows), version);
      fileFormats(unlisted);
    });
  });
}

void OS::fileFormats(const std::optional<std::vector<std::string>>& candidates) {
  // A stop may have closed the store while the side connection asked; the next start asks again.
  if (!database().isOpen()) return;
  try {
    const auto start = std::chrono::steady_clock::now();
    const size_t filed = candidates ? storage::FormatMetricsDatabaseFacade::recover(storageMode(), database(), *candidates)
                                    : storage::FormatMetricsDatabaseFacade::recover(storageMode(), database());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    logger().debug("Format metrics checked in " + std::to_string(took.count()) + " ms");
    if (filed) logger().info(std::to_string(filed) + " formats that no metric listed were filed again");
  } catch (const std::exception& e) {
    logger().error("Checking the format metrics failed", e);
  }
}

asio::awaitable<void> OS::boot() {
  std::exception_ptr failure;
  try {
    logger().debug("OS#boot");
    tightenPrivateFiles(finder_.support(), finder_.data());
    attach();
    runtime();
    whenDone(loop_, server::firstPresent(server::State::instance().user),
             [](const std::optional<core::UserProfile>& profile) {
               Json extra = Json::object();
               if (profile->name) extra["name"] = *profile->name;
               if (profile->picture) extra["picture"] = *profile->picture;
               if (profile->created) extra["created"] = record::toJson(*profile->created);
               if (profile->updated) extra["updated"] = record::toJson(*profile->updated);
               Json user{{"id", std::string(profile->id)}, {"extra", extra}};
               if (profile->email) user["email"] = *profile->email;
               if (profile->username) user["username"] = *profile->username;
               CrashReporter::instance().setUser(std::move(user));
             });
    logger().debug("Waiting for db");
    co_await database().waitForOpen();
    logger().debug("db opened");
    // The service's identity file is read once the store is open (its migrations move identity
    // files); a store that failed is reported above, once, not again as an identity failure.
    whenDone(loop_, os(), [](const std::string& id) {
      CrashReporter::instance().setUser(Json{{"ip_address", "{{auto}}"}});
      CrashReporter::instance().setTag("os_server", id);
    });
    // In a loop turn of its own, not awaited by the start: it reads every format's id once.
    asio::post(loop_, [this] { fileUnlistedFormats(); });
    const uint16_t port = co_await this->port().get();
    const auto duration = totalTime();
    finder_.support();
    stream().add(ServerState{port, duration});
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logger().info("_controller.addError");
    stream().addError(failure);
  }
}

asio::awaitable<void> OS::onBooted() {
  logger().debug("OS#onBooted");
  const uint16_t port = co_await this->port().get();
  logger().debug("OS#port: " + std::to_string(port));
  try {
    assets().requeuePendingOcr();
  } catch (const std::exception& e) {
    logger().error("Could not look for images waiting for text recognition", e);
  }
  // With a desktop, its channel to the service; headless, nothing more starts here.
  if (desktop_ && !uiInteractions_) {
    uiInteractions_ = std::make_unique<UIInteractions>(loop_.get_executor(), user(), server(), port,
                                                       UIInteractionsOptions::forService());
  }
}

// ---- connectors ----

ContextArguments OS::contextArguments() {
  return ContextArguments{
      .services = ConnectorServices{.executor = loop_.get_executor(),
                                    .database = database(),
                                    .assetsFacade = facade<storage::AssetsDatabaseFacade>(),
                                    .classifier = classification(),
                                    .data = [this] { return finder_.data(); },
                                    .os = os(),
                                    .segment = segment_.get(),
                                    .applicationsApi = apis_.applications,
                                    .applicationApi = apis_.application,
                                    .assetsApi = apis_.assets,
                                    .assetApi = apis_.asset,
                                    .userApi = apis_.user,
                                    .formatApi = apis_.format,
                                    .wellKnownApi = apis_.wellKnown,
                                    .collection =
                                        [this](const server::CollectionFrame& frame) {
                                          return assets().framedListing(frame);
                                        }},
      .client = apis_.transport,
  };
}

Context& OS::context() {
  if (!context_) context_ = &Context::create(contextArguments());
  return *context_;
}

void OS::addConnectors(std::vector<server::ServerMount>& servers, std::vector<server::Middleware>& dispatch) {
  for (auto& mount : context().mounts()) servers.push_back(std::move(mount));
  for (auto& middleware : context().middlewares()) dispatch.push_back(std::move(middleware));
}

// ---- end of connectors ----

std::chrono::microseconds OS::totalTime() {
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - startTime_);
  logger().debug("OS#totalTime: " + std::to_string(span.count()));
  return span;
}

}  // namespace kalvex::service
