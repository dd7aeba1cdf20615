// The connector routes that work on the store through the service's own API: snapshot (the
// context with every stored asset), onboarded (the plug-in's onboarding is done) and create
// (save what the plug-in sends as a new asset).
#include "common/answered_failure.h"
#include "common/record/record.h"
#include "connector/model/suggestion_records.h"
#include "core/model/asset.h"
#include "core/model/asset_reclassification.h"
#include "core/model/seed.h"
#include "server/assets/asset_take_back.h"
#include "service/connector_servers/connector_error.h"
#include "service/connector_servers/connector_server.h"
#include "service/connector_servers/record_conversion.h"
#include "service/connector_servers/snapshot_frame.h"
#include "service/logger.h"

namespace kalvex::service {

namespace {

using server::Response;
using server::Task;

// The body's JSON object, or a clear refusal naming what the route expects.
Json bodyObject(const std::string& body, const char* expected) {
  try {
    Json json = parseJson(body);
    if (json.is_object()) return json;
  } catch (const std::exception&) {
  }
  throw badInput(std::string("The body must be a JSON object: ") + expected);
}

// The checked creation: exactly one of file and fragment.
connector::SeededConnectorCreation readCreation(const std::string& body) {
  const Json json = bodyObject(body, "{\"asset\": {\"format\": {\"fragment\" or \"file\"}}}");
  connector::SeededConnectorCreation creation;
  try {
    creation = record::fromJson<connector::SeededConnectorCreation>(json);
  } catch (const std::exception&) {
    throw badInput("The body is not a valid creation: {\"asset\": {\"format\": {\"fragment\" or \"file\"}}}");
  }
  if (!creation.asset) throw badInput("Cannot create an asset if no format was provided.");
  const connector::SeededFormat& format = creation.asset->format;
  if (!format.file && !format.fragment) {
    throw badInput(
        "Could not Register an Asset because the file and fragment were both null. Please define A SINGLE file "
        "or fragment.");
  }
  if (format.file && format.fragment) {
    throw badInput(
        "Could not create an Asset because the file and fragment were both defined. Please define A SINGLE file "
        "or fragment.");
  }
  return creation;
}

// The extension the plug-in named: the file's, else the fragment's; "" when none.
std::string sentExtension(const connector::SeededFormat& format) {
  const Json json = record::toJson(format);
  for (const char* part : {"file", "fragment"}) {
    const Json* ext = nullptr;
    if (json.contains(part) && json[part].contains("metadata") && json[part]["metadata"].contains("ext")) {
      ext = &json[part]["metadata"]["ext"];
    }
    if (ext && ext->is_string()) return ext->get<std::string>();
  }
  return {};
}

Task<void> reportCreation(ClientFuture<connector::ConnectorApi> internal, std::string application,
                          std::string asset, std::string server) {
  try {
    auto api = co_await internal.get();
    const auto tracking = record::fromJson<connector::SeededConnectorTracking>(
        Json{{"asset", {{"id", asset}, {"identifier_description_pair", {{"asset_created", "an_asset_was_created"}}}}}});
    co_await api->track(application, tracking);
  } catch (const std::exception& e) {
    logger().warning(server + ": the creation of an asset could not be reported", e);
  }
}

}  // namespace

Task<Response> ConnectorServer::snapshotHandle() {
  co_await waitConnected();
  // The user as the user server answers now: one who signed in or out, or changed the profile,
  // since the connect is named here and in later connect answers.
  auto userApi = co_await services_.userApi.get();
  const core::ReturnedUserProfile current = co_await userApi->userSnapshot();
  state_->user = connectorUser(current.user);
  // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
  const server::CollectionFrame frame = snapshotFrame(*state_);
  co_return co_await services_.collection(frame);
}

Task<Response> ConnectorServer::onboardedHandle(std::string body) {
  std::optional<bool> onboarded;
  try {
    const Json json = parseJson(body);
    if (json.is_boolean()) onboarded = json.get<bool>();
  } catch (const std::exception&) {
  }
  if (!onboarded) throw badInput("The body must be a JSON boolean: true or false");
  co_await waitConnected();

  connector::Application changed = state_->application;
  changed.onboarded = *onboarded;
  // The flag is kept only once it is stored, and a failure to store it is answered.
  std::optional<core::Application> stored;
  try {
    auto applicationApi = co_await services_.applicationApi.get();
    stored = co_await applicationApi->applicationUpdate(convertRecord<core::Application>(changed));
  } catch (const std::exception& e) {
    // The store's own answer (busy, full): the plug-in learns that trying again will work.
    rethrowIfAnswered();
    logger().error(std::string(kind_.server) + ": the onboarded flag could not be stored", e);
  }
  if (!stored) throw ConnectorError(500, "The onboarded flag could not be stored");
  state_->application = convertRecord<connector::Application>(*stored);
  co_return Response::json(200, Json("OK"));
}

Task<Response> ConnectorServer::createHandle(std::string body) {
  // Checked before the gate: a body that cannot make an asset is refused at once.
  const connector::SeededConnectorCreation creation = readCreation(body);
  const std::string ext = kind_.reclassifiesOnCreate ? sentExtension(creation.asset->format) : std::string();
  co_await waitConnected();

  const connector::Application& application = state_->application;
  auto assetsApi = co_await services_.assetsApi.get();
  const core::Asset created = co_await assetsApi->assetsCreateNewAsset(seedOf(*creation.asset, application));
  const std::string asset = created.id.get();

  // The reclassification is a write of its own: when it fails (the store refused it), the new
  // asset is taken back and the failure answered, so that a plug-in that retries makes one asset.
  if (!ext.empty()) co_await server::takeBackIfRefused(*assetsApi, asset, kind_.server, reclassify(asset, ext));
  // The asset is stored for good: the report may fail (logged) but never fails the answer.
  if (kind_.reportsCreation) {
    boost::asio::co_spawn(services_.executor,
                          reportCreation(services_.internal, application.id.get(), asset, std::string(kind_.server)),
                          boost::asio::detached);
  }

  Response answer = Response::json(200, Json(asset));
  answer.context()["asset"] = asset;
  co_return answer;
}

Task<void> ConnectorServer::reclassify(std::string asset, std::string ext) {
  try {
    auto assetApi = co_await services_.assetApi.get();
    const core::Asset stored = co_await assetApi->assetSnapshot(asset);
    const Json original = record::toJson(stored)["original"];
    const Json* chosen = original.contains("reference") && original["reference"].contains("ext")
                             ? &original["reference"]["ext"]
                             : nullptr;
    if (chosen && chosen->is_string() && chosen->get<std::string>() == ext) co_return;
    const auto reclassification = record::fromJson<core::AssetReclassification>(
        Json{{"ext", ext}, {"asset", record::toJson(stored)}});
    co_await assetApi->assetReclassify(reclassification);
  } catch (const std::exception& e) {
    logger().error(std::string(kind_.server) + ": the new asset could not be reclassified", e);
    throw;
  }
}

}  // namespace kalvex::service
