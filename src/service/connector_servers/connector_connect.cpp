// POST "/connect": registers or updates the plug-in's application, answers the connector
// context, identifies the connector to analytics and opens the connect gate.
#include "common/answered_failure.h"
#include "common/record/record.h"
#include "core/model/application.h"
#include "server/runtime/state.h"
#include "service/connector_servers/connector_error.h"
#include "service/connector_servers/connector_identity.h"
#include "service/connector_servers/connector_server.h"
#include "service/connector_servers/record_conversion.h"
#include "service/deployment_info.h"
#include "service/logger.h"

namespace kalvex::service {

namespace {

using server::Response;
using server::Task;

template <class To, class From>
std::optional<To> sameWire(From value) {
  return record::fromWire<To>(record::wireOf(value));
}

analytics::IdentifiedSegmentProfile profileOf(const connector::Context& context,
                                              const std::optional<connector::UserProfile>& user,
                                              const analytics::IdentifiedSegmentProfileContextOs& system) {
  const connector::Application& application = context.application;
  return analytics::IdentifiedSegmentProfile{
      .anonymousId = context.os.get(),
      .userId = user ? user->id.get() : std::string(),
      .context = analytics::IdentifiedSegmentProfileContext{
          .direct = true,
          .app = analytics::IdentifiedSegmentProfileContextApp{
              .name = std::string(record::wireOf(application.name.get())), .version = application.version.get()},
          .os = system},
      .integrations = analytics::IdentifiedSegmentProfileIntegrations{.all = true, .mixpanel = true},
      .traits = analytics::IdentifiedSegmentProfileTraits{
          .application = convertRecord<analytics::TrackedApplication>(application)}};
}

}  // namespace

Task<Response> ConnectorServer::connectHandle(connector::SeededConnectorConnection connection) {
  // Two connects of one connector never interleave: the second finds the first one's state.
  server::LoopFuture<bool> mine;
  server::LoopFuture<bool> before = std::exchange(lastConnect_, mine);
  co_await before.get();
  std::exception_ptr failure;
  std::optional<Response> answer;
  try {
    answer = co_await connectOnce(std::move(connection));
  } catch (...) {
    failure = std::current_exception();
  }
  mine.setValue(true);
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*answer);
}

Task<Response> ConnectorServer::connectOnce(connector::SeededConnectorConnection connection) {
  const connector::SeededTrackedApplication& sent = connection.application;
  const auto platform = sameWire<core::PlatformEnum>(sent.platform.get());
  const auto name = sameWire<core::ApplicationNameEnum>(sent.name.get());
  if (!platform || !name) {
    throw badInput("Tried Mapping a SeededApplication to an Application during the Connection Process, but Failed.");
  }

  std::string id;
  try {
    id = co_await id_.get();
  } catch (const IdentityFileError&) {
    throw ConnectorError(500, "This connector's identity file can be neither read nor written");
  }
  core::Application application{.id = id,
                                .name = *name,
                                .version = sent.version.get(),
                                .platform = *platform,
                                .onboarded = false,
                                .privacy = core::PrivacyEnum::OPEN};
  const std::optional<core::UserProfile> current = server::State::instance().user.last().value_or(std::nullopt);
  const auto user = connectorUser(current);

  bool updated = false;
  if (state_) {
    // A later connect of the run: the stored privacy and the onboarded flag kept here carry over.
    try {
      // The application the first connect stored: registered under the connector identifier, or
      // one of the same name and platform registered before, which kept its own.
      core::Application changed = application;
      changed.id = state_->application->id.get();
      auto applications = co_await services_.applicationsApi.get();
      const core::Application stored = co_await applications->applicationsSnapshot(changed.id.get());
      changed.privacy = stored.privacy.get();
      changed.onboarded = state_->application->onboarded.get();
      auto applicationApi = co_await services_.applicationApi.get();
      const core::Application saved = co_await applicationApi->applicationUpdate(changed);
      state_->application = convertRecord<connector::Application>(saved);
      state_->user = user;
      updated = true;
    } catch (const std::exception& e) {
      // Refused by the store itself (another program's lock, a full disk): registering again
      // would wait as long and be refused the same way, so the plug-in hears it at once.
      if (const auto* refused = dynamic_cast<const AnsweredFailure*>(&e); refused && (refused->status() == 503 || refused->status() == 507)) throw;
      logger().warning(std::string(kind_.server) + ": the stored application could not be updated; registering it again", e);
    }
  }
  if (!updated) {
    const std::string os = co_await services_.os.get();
    auto applications = co_await services_.applicationsApi.get();
    const core::Application registered = co_await applications->applicationsRegister(application);
    if (state_) {
      // Registered again after a failed update: the context and identity of the run stay.
      state_->application = convertRecord<connector::Application>(registered);
      state_->user = user;
    } else {
      auto wellKnown = co_await services_.wellKnownApi.get();
      const std::string version = co_await wellKnown->getWellKnownVersion();
      state_ = connector::Context{
          .os = os,
          .application = convertRecord<connector::Application>(registered),
          .health = connector::Health{.os = connector::OSHealth{.id = os, .version = version}},
          .user = user};
      profile_ = profileOf(*state_, user,
                           analytics::IdentifiedSegmentProfileContextOs{.name = "os_server",
                                                                        .version = DeploymentInfo::tag()});
    }
  }

  co_await identify();
  if (profile_->userId.value_or("").empty()) identifyWhenSignedIn();
  connected_.setValue(true);
  co_return Response::json(200, record::toJson(*state_));
}

Task<void> ConnectorServer::identify() {
  // Analytics never decides a connect: off, failing or slow (bounded), the answer goes out.
  if (!services_.segment || !profile_) co_return;
  try {
    co_await services_.segment->identify(*profile_);
  } catch (const std::exception& e) {
    logger().warning(std::string(kind_.server) + ": the analytics identify call failed", e);
  }
}

namespace {

Task<void> identifyOnSignIn(server::LoopFuture<std::optional<core::UserProfile>> signedIn,
                            std::function<Task<void>(std::string)> then) {
  const std::optional<core::UserProfile> user = co_await signedIn.get();
  co_await then(user->id.get());
}

}  // namespace

void ConnectorServer::identifyWhenSignedIn() {
  // One waiting listener per connector is enough: it serves every connect made meanwhile.
  if (waitingForSignIn_) return;
  waitingForSignIn_ = true;
  auto signedIn = server::firstPresent(server::State::instance().user);
  std::function<Task<void>(std::string)> then = [this](std::string userId) -> Task<void> {
    waitingForSignIn_ = false;
    profile_->userId = std::move(userId);
    co_await identify();
  };
  boost::asio::co_spawn(services_.executor, identifyOnSignIn(std::move(signedIn), std::move(then)),
                        boost::asio::detached);
}

}  // namespace kalvex::service
