// The save-suggestion routes: "/<application>/intention" (the fragment the next suggestion is
// about, with its extension), "/<application>/suggestion" (whether a fragment should be saved)
// and "/<application>/reaction" (the user accepted: save it). The comparison itself runs off
// the loop (suggestion_engine.h); a fragment that keeps being advised is saved on its own.
#include <initializer_list>

#include "common/record/record.h"
#include "connector/model/suggestion_records.h"
#include "database/sqlite_error.h"
#include "server/assets/collection_body.h"
#include "server/assets/collection_parts.h"
#include "server/assets/language_names.h"
#include "server/assets/off_loop_wait.h"
#include "service/connector_servers/connector_error.h"
#include "service/connector_servers/connector_server.h"
#include "service/connector_servers/record_conversion.h"
#include "service/connector_servers/suggestion_engine.h"
#include "service/connector_servers/suggestion_text.h"
#include "service/logger.h"
#include "ml/facades/asset_classify_facade.h"

namespace kalvex::service {

namespace {

using server::Response;
using server::Task;

// The last fragment announced by "/intention", from any connector.
std::optional<connector::SeededConnectorCreation>& lastIntention() {
  // One slot for the whole process, shared by every connector: each accepted /intention replaces
  // it, and extensionOf only reads it, so a later intention from any plug-in overwrites an earlier
  // one.
  static std::optional<connector::SeededConnectorCreation> intention;
  return intention;
}

// The classifier's models, loaded once (again after a failed load); waited for off the loop.
server::LoopFuture<bool>& modelsBooted(boost::asio::any_io_executor executor, ml::AssetClassifyFacade& classifier) {
  // The first call starts a wait off the loop for the classifier's boot. Later calls share that
  // same future until it reports failed(), and only then is a fresh wait started.
  static std::optional<server::LoopFuture<bool>> booted;
  if (!booted || booted->failed()) booted = server::waitOffLoop(std::move(executor), classifier.booted());
  return *booted;
}

// A null body gives a default T only when nullAllowed. An object goes through record::fromJson. A
// parse error, a conversion error or any other JSON kind all end in the same badInput that names
// the expected shape.
template <class T>
T readBody(const std::string& body, bool nullAllowed, const char* expected) {
  try {
    const Json json = parseJson(body);
    if (nullAllowed && json.is_null()) return T{};
    if (json.is_object()) return record::fromJson<T>(json);
  } catch (const std::exception&) {
  }
  throw badInput(std::string("The body must be a JSON object: ") + expected);
}

// nullopt when the fragment, its string or its raw text is absent. An empty raw text is still
// returned as a value.
std::optional<std::string> fragmentText(const connector::SeededConnectorAsset& asset) {
  const auto& fragment = asset.format.get().fragment;
  if (!fragment || !fragment->string || !fragment->string->raw) return std::nullopt;
  return *fragment->string->raw;
}

// The ext is given back in its wire spelling, the form the classifier path in extensionOf also
// returns, so both sources compare alike.
std::optional<std::string> fragmentExt(const connector::SeededConnectorAsset& asset) {
  const auto& fragment = asset.format.get().fragment;
  if (!fragment || !fragment->metadata || !fragment->metadata->ext) return std::nullopt;
  return std::string(record::wireOf(*fragment->metadata->ext));
}

// An answer of these routes' own: status and a JSON text.
Response text(int status, const std::string& message) { return Response::json(status, Json(message)); }

// A failure text of several lines, each indented by 14 blanks, the last one the blanks alone.
std::string indented(std::initializer_list<const char*> lines) {
  const std::string pad(14, ' ');
  std::string out;
  for (const char* line : lines) out += pad + line + "\n";
  return out + pad;
}

// Both suggestions are off and the target echoes the request's own creation with vector 0.
// suggestionHandle answers this unchanged when the fragment is not of comparable length or the
// engine does not advise, and otherwise only turns save on.
connector::Suggestion defaultAnswer(const connector::SeededConnectorCreation& creation) {
  return connector::Suggestion{
      .reuse = connector::ReuseSuggestion{.suggested = false, .assets = connector::Assets{}},
      .save = connector::SaveSuggestion{.suggested = false},
      .target = connector::SuggestionTarget{.seed = creation, .vector = 0},
      .assets = connector::Assets{}};
}

// Saves a candidate that kept being advised, then lets the cache drop its close neighbours.
Task<void> promote(ClientFuture<core::AssetsApi> assetsApi, SuggestionEngine& engine, CachedSuggestion entry,
                   uint64_t saving) {
  // Metadata is created when missing so that the saved asset can always be marked AUTOMATIC.
  core::Seed seed = std::move(entry.seed);
  if (!seed.asset->metadata) seed.asset->metadata = core::SeededAssetMetadata{};
  seed.asset->metadata->mechanism = core::MechanismEnum::AUTOMATIC;
  bool saved = false;
  try {
    auto api = co_await assetsApi.get();
    co_await api->assetsCreateNewAsset(std::move(seed));
    saved = true;
  } catch (const std::exception& e) {
    logger().error("A fragment advised again and again could not be saved", e);
  }
  // Both branches report back to the engine with the same saving value. A failed save calls
  // unsaved; a saved one calls adjust with the entry's vector, whose result is the count of
  // candidates left.
  if (!saved) {
    co_await engine.unsaved(saving).get();
    co_return;
  }
  const size_t left = co_await engine.adjust(saving, std::move(entry.vector)).get();
  logger().info("A fragment advised again and again was saved as an AUTOMATIC asset; " + std::to_string(left) +
                " suggestion candidates remain");
}

// Failures are only logged: the reaction was already answered OK before this runs.
Task<void> saveReaction(ClientFuture<connector::ConnectorApi> internal, std::string application,
                        connector::SeededConnectorCreation seed, std::string server) {
  try {
    auto api = co_await internal.get();
    co_await api->create(std::move(application), std::move(seed));
  } catch (const std::exception& e) {
    logger().warning(server + ": the accepted suggestion could not be saved", e);
  }
}

}  // namespace

// Both the raw text and the ext are required. A lack of either is answered with a 500 text, not
// with badInput. The asset is kept wrapped as a creation so extensionOf can read it back.
Task<Response> ConnectorServer::intentionHandle(std::string body) {
  co_await waitConnected();
  const auto asset = readBody<connector::SeededConnectorAsset>(body, false, "a SeededConnectorAsset");
  if (!fragmentText(asset)) {
    co_return text(500, "Error: /intention is only accepting CODE Specific fragments(string.raw) at this point in time.");
  }
  if (!fragmentExt(asset)) {
    co_return text(500, "Error from intention: Unnecessary to call intention if the ext is not also passed over.");
  }
  lastIntention() = connector::SeededConnectorCreation{.asset = asset};
  co_return text(200, "OK");
}

// The last intention wins only when its raw text equals the fragment exactly and it carries an
// ext. Otherwise the classifier decides once its models have booted: non-code gives nullopt, code
// gives the language mapped to its ext spelling. Exceptions reach the caller.
Task<std::optional<std::string>> ConnectorServer::extensionOf(const std::string& fragment) {
  const auto& intention = lastIntention();
  if (intention && intention->asset && fragmentText(*intention->asset) == fragment) {
    if (auto ext = fragmentExt(*intention->asset)) co_return ext;
  }
  co_await modelsBooted(services_.executor, services_.classifier).get();
  if (!services_.classifier.isCode(fragment).isCode.get()) co_return std::nullopt;
  const auto language = services_.classifier.classifyLanguage(fragment);
  co_return std::string(record::wireOf(server::convertStringToExt(language.language.get())));
}

Task<Response> ConnectorServer::suggestionHandle(std::string body) {
  co_await waitConnected();
  // A body of null gives a creation with no asset, which the next line refuses as bad input.
  const auto creation = readBody<connector::SeededConnectorCreation>(body, true, "a SeededConnectorCreation");
  if (!creation.asset) throw badInput("Please add a SeededConnectorAsset in order to call the suggestion endpoint.");
  const std::optional<std::string> fragment = fragmentText(*creation.asset);
  if (!fragment) {
    co_return text(500, "Error: /suggestion is only accepting CODE Specific fragments(string.raw) at this point in time.");
  }

  // An ext sent in the body skips classification entirely. Only without one is extensionOf asked.
  // A thrown classification and a non-code verdict get different 500 texts, both telling the
  // plug-in it can pass fragment.metadata.ext.
  std::optional<std::string> ext = fragmentExt(*creation.asset);
  if (!ext) {
    bool failed = false;
    try {
      ext = co_await extensionOf(*fragment);
    } catch (const std::exception& e) {
      logger().warning(std::string(kind_.server) + ": a suggestion's fragment could not be classified", e);
      failed = true;
    }
    if (failed) {
      co_return text(500, indented({"Error: An Error Occurred with /suggestion.",
                                    "A Problem Occurred when classifying your fragment,",
                                    "if you want to bypass this step you can just pass in a fragment.metadata.ext to "
                                    "override this process."}));
    }
    if (!ext) {
      co_return text(500, indented({"Error: /suggestion is only accepting CODE Specific fragments(string.raw).",
                                    "The incoming fragment was classified this way. If this fragment was code please "
                                    "specify so in the fragment metadata(ext)."}));
    }
  }

  connector::Suggestion answer = defaultAnswer(creation);
  // A fragment the engine cannot compare gets the default answer at once, without waiting for the
  // database.
  if (!SuggestionEngine::comparableLength(*fragment)) co_return Response::json(200, record::toJson(answer));

  co_await services_.database.waitForOpen();
  SuggestionEngine& engine = SuggestionEngine::instance(services_.executor);
  SuggestionJob job{.text = *fragment,
                    .language = *ext,
                    .view = nullptr,
                    .data = services_.database.dataDirectory(),
                    .stored = {},
                    .seed = seedOf(*creation.asset, state_->application)};
  // The candidates grow with the store: read on the worker from a view of it, else here.
  try {
    // job.view stays nullptr when this throws; job.stored is then filled on the loop through the
    // main connection for the same ext.
    job.view = services_.database.sideView(1);
  } catch (const database::SqliteError& e) {
    logger().warning("The store could not be read beside the loop for a suggestion: " + std::string(e.what()));
    job.stored = storedCandidates(services_.database.connection(), job.data, *ext);
  }
  SuggestionOutcome outcome = co_await engine.suggest(std::move(job)).get();
  // No advice: the default answer with both suggestions off.
  if (!outcome.advise) co_return Response::json(200, record::toJson(answer));
  // Started at once: the candidate counts as stored until its save is done or has failed, even
  // when this answer fails.
  if (outcome.promoted) {
    boost::asio::co_spawn(services_.executor,
                          promote(services_.assetsApi, engine, std::move(*outcome.promoted), outcome.saving),
                          boost::asio::detached);
  }

  // The compared assets' texts alone, as the listing keeps them, each written into the answer in
  // connector form as the body asks for it, off the loop.
  std::vector<std::string> compared;
  // Only the first member of each similarity pair is taken, the compared asset's text, for
  // listingParts to look up.
  compared.reserve(outcome.similarities.size());
  for (const auto& similarity : outcome.similarities) compared.push_back(similarity.first);
  storage::AssetsDatabaseFacade::SnapshotParts parts =
      co_await server::listingParts(services_.assetsFacade, snapshots_, std::move(compared));
  // Save is turned on before answer is moved to the worker, so the streamed text carries it.
  answer.save = connector::SaveSuggestion{.suggested = true};
  server::LoopFuture<SuggestionText> making =
      suggestionTextOnWorker(snapshots_, std::move(answer), std::move(outcome.similarities), std::move(parts));
  // take() hands over the made pieces, which the CollectionBody streams as JSON; made.ascii is
  // passed along to textStream.
  SuggestionText made = co_await making.take();
  logger().debug("add to suggestion.");
  co_return Response::textStream(200, std::make_shared<server::CollectionBody>(snapshots_, std::move(made.pieces)),
                                 "application/json", made.ascii);
}

Task<Response> ConnectorServer::reactionHandle(std::string application, std::string body) {
  co_await waitConnected();
  auto reaction = readBody<connector::Reaction>(body, false, "a Reaction {\"save\", \"seed\"}");
  // Only a true save acts. The mechanism is marked RECOMMENDED only when the seed has both an
  // asset and metadata. The save runs detached, so the answer is OK at once, whatever the save's
  // outcome.
  if (reaction.save.get()) {
    connector::SeededConnectorCreation seed = reaction.seed.get();
    if (seed.asset && seed.asset->metadata) seed.asset->metadata->mechanism = connector::MechanismEnum::RECOMMENDED;
    boost::asio::co_spawn(services_.executor,
                          saveReaction(services_.internal, std::move(application), std::move(seed),
                                       std::string(kind_.server)),
                          boost::asio::detached);
  }
  co_return text(200, "OK");
}

}  // namespace kalvex::service
