// POST "/<application>/track": one usage event of the plug-in, enriched with what the store
// knows of the asset or format concerned, sent to analytics. The answer never waits longer than
// the analytics client's time limit; a failed send is not answered as a failure: the event waits
// in the offline queue for the network to return.
#include "analytics/model/event_records.h"
#include "common/answered_failure.h"
#include "common/record/record.h"
#include "connector/model/tracking_records.h"
#include "core/model/asset.h"
#include "core/model/format.h"
#include "service/connector_servers/connector_error.h"
#include "service/connector_servers/connector_server.h"
#include "service/connector_servers/offline_analytics.h"
#include "service/connector_servers/record_conversion.h"
#include "service/logger.h"

namespace kalvex::service {

namespace {

using server::Response;
using server::Task;

// A null body gives an empty tracking, which converts no event and is sent under "unknown_event".
// Anything else that is not a convertible object is refused.
connector::SeededConnectorTracking readTracking(const std::string& body) {
  try {
    const Json json = parseJson(body);
    if (json.is_null()) return {};
    if (json.is_object()) return record::fromJson<connector::SeededConnectorTracking>(json);
  } catch (const std::exception&) {
  }
  throw badInput("The body must be a JSON object of tracked events, or null");
}

// The analytics record read from a record of another namespace, or a clear refusal.
template <class To, class From>
To trackedRecord(const From& from, const char* what) {
  // Any conversion failure becomes a badInput naming the event kind, e.g. "The keyboard event
  // cannot be tracked: it lacks a required field".
  try {
    return convertRecord<To>(from);
  } catch (const std::exception&) {
    throw badInput(std::string("The ") + what + " event cannot be tracked: it lacks a required field");
  }
}

// Maps a value of one namespace to the one of another with the same wire spelling: an ext written
// "ts" in core is read back as the analytics Ext written "ts".
template <class To, class From>
To sameWire(From value) {
  return record::fromWire<To>(record::wireOf(value)).value();
}

// fragment and file record only whether the format has one, not its content.
analytics::TrackedFormat trackedFormat(const core::Format& format, const std::string& asset) {
  return analytics::TrackedFormat{
      .id = format.id.get(),
      .classification = convertRecord<analytics::Classification>(format.classification.get()),
      .role = sameWire<analytics::Role>(format.role.get()),
      .ext = sameWire<analytics::Ext>(format.ext.get()),
      .asset = asset,
      .fragment = format.fragment.has_value(),
      .file = format.file.has_value()};
}

// The first event name a pair names, as written to JSON ("asset_created", "session_active").
template <class Pair>
std::string firstKey(const Pair& pair) {
  // The first key of the pair's JSON object names the event; a pair serialized as a non-object or
  // an empty object is refused.
  const Json json = record::toJson(pair);
  if (!json.is_object() || json.empty()) throw badInput("An identifier_description_pair names no event");
  return json.begin().key();
}

}  // namespace

// Several event kinds may come in one body. Each present one is converted on its own, and any
// refusal fails the whole request before anything is sent.
Task<Response> ConnectorServer::trackHandle(std::string body) {
  co_await waitConnected();
  const connector::SeededConnectorTracking tracking = readTracking(body);
  analytics::TrackedSegmentEventProperties properties;

  if (tracking.interaction) {
    properties.interaction = trackedRecord<analytics::TrackedInteractionEvent>(*tracking.interaction, "interaction");
  }
  if (tracking.keyboard) {
    properties.keyboard = trackedRecord<analytics::TrackedKeyboardEvent>(*tracking.keyboard, "keyboard");
  }
  if (tracking.asset) {
    const std::string id = tracking.asset->id.get();
    const auto& pair = tracking.asset->identifierDescriptionPair.get();
    std::optional<core::Asset> stored;
    // For an asset_deleted pair no lookup is made, and the asset is tracked as an unknown one:
    // empty name, now as both timestamps, no formats.
    if (!record::toJson(pair).contains("asset_deleted")) {
      try {
        auto assetApi = co_await services_.assetApi.get();
        stored = co_await assetApi->assetSnapshot(id);
      } catch (const std::exception&) {
        rethrowIfAnswered();  // stored, but it cannot be read: the answer names the file
        // An asset the store does not know is tracked without its details.
      }
    }
    analytics::TrackedAsset asset{.id = id, .name = std::string()};
    if (stored) {
      asset.name = stored->name.value_or("");
      asset.created = convertRecord<analytics::GroupedTimestamp>(stored->created.get());
      asset.updated = convertRecord<analytics::GroupedTimestamp>(stored->updated.get());
      std::vector<analytics::TrackedFormat> formats;
      for (const auto& format : stored->formats->iterable) formats.push_back(trackedFormat(format, id));
      asset.formats = std::move(formats);
    } else {
      // Both timestamps share one reading of the clock, so created equals updated.
      const analytics::GroupedTimestamp now{.value = DateTime::now()};
      asset.created = now;
      asset.updated = now;
    }
    properties.asset = analytics::TrackedAssetEvent{
        .asset = std::move(asset),
        .identifierDescriptionPair =
            trackedRecord<analytics::TrackedAssetEventIdentifierDescriptionPairs>(pair, "asset")};
  }
  if (tracking.format) {
    std::optional<core::Format> stored;
    try {
      auto formatApi = co_await services_.formatApi.get();
      stored = co_await formatApi->formatSnapshot(tracking.format->id.get());
    } catch (const std::exception&) {
      rethrowIfAnswered();
    }
    // Unlike an asset, a format must be stored: an unknown one is answered 404 rather than tracked
    // without details.
    if (!stored) throw ConnectorError(404, "The format of the format event is not stored");
    properties.format = analytics::TrackedFormatEvent{
        .format = trackedFormat(*stored, stored->asset->id.get()),
        .identifierDescriptionPair = trackedRecord<analytics::TrackedFormatEventIdentifierDescriptionPairs>(
            tracking.format->identifierDescriptionPair.get(), "format")};
  }
  if (tracking.assets) properties.assets = trackedRecord<analytics::TrackedAssetsEvent>(*tracking.assets, "assets");
  if (tracking.session) {
    properties.session = trackedRecord<analytics::TrackedSessionEvent>(*tracking.session, "session");
  }

  // The name comes from the first present kind in a fixed order: interaction, keyboard, asset,
  // format, assets, session. With none present, e.g. a null body, it stays "unknown_event".
  std::string event = "unknown_event";
  if (properties.interaction) {
    event = properties.interaction->description.get();
  } else if (properties.keyboard) {
    event = properties.keyboard->description.get();
  } else if (properties.asset) {
    event = firstKey(properties.asset->identifierDescriptionPair.get());
  } else if (properties.format) {
    event = firstKey(properties.format->identifierDescriptionPair.get());
  } else if (properties.assets) {
    event = firstKey(properties.assets->identifierDescriptionPair.get());
  } else if (properties.session) {
    event = firstKey(properties.session->identifierDescriptionPair.get());
  }

  // The os value serves both as a property and as the event's anonymousId.
  const std::string os = co_await services_.os.get();
  properties.os = os;
  properties.application = convertRecord<analytics::TrackedApplication>(state_->application.get());
  // Without a segment client nothing is sent or queued, and the answer is OK all the same.
  if (services_.segment) {
    analytics::TrackedSegmentEvent tracked{.anonymousId = os,
                                                 .event = event,
                                                 .context = profile_->context.get(),
                                                 .integrations = profile_->integrations.get(),
                                                 .properties = std::move(properties)};
    bool failed = false;
    try {
      co_await services_.segment->track(tracked);
    } catch (const std::exception& e) {
      logger().warning(std::string(kind_.server) + ": the analytics track call failed; the event is queued", e);
      failed = true;
    }
    // The failed event goes to the offline queue, where it may push out the oldest when full; the
    // answer stays OK.
    if (failed) OfflineAnalytics::instance().enqueue(std::move(tracked));
  }
  co_return Response::json(200, Json("OK"));
}

}  // namespace kalvex::service
