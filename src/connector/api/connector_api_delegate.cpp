/*
 * Defines the two connector operations and builds their requests. The application fills the
 * {application} path value, LocalApiClient serializes the body as JSON, and core::sendOperation
 * sends both over the transport. Both answers decode the same way.
 */
#include "connector/api/connector_api_delegate.h"

#include "connector/model/local_api_client.h"

namespace kalvex::connector {

// ConnectorApi passes this operation to core::acceptAnswer, so its list holds the statuses that
// count as success, here only 200.
const core::ApiOperation ConnectorApiDelegate::kTrack{.method = "POST",
                                                      .path = "/{application}/track",
                                                      .accepted = {200},
                                                      .contentTypes = {"application/json"}};
const core::ApiOperation ConnectorApiDelegate::kCreate{.method = "POST",
                                                       .path = "/{application}/create",
                                                       .accepted = {200},
                                                       .contentTypes = {"application/json"}};

core::Task<core::ApiAnswer> ConnectorApiDelegate::track(const std::string& application,
                                                        const SeededConnectorTracking& body) {
  return core::sendOperation(client_, kTrack,
                             {.path = {{"application", core::PathValue{application}}},
                              .json = LocalApiClient::serialize(body)});
}

core::Task<core::ApiAnswer> ConnectorApiDelegate::create(const std::string& application,
                                                         const SeededConnectorCreation& body) {
  return core::sendOperation(client_, kCreate,
                             {.path = {{"application", core::PathValue{application}}},
                              .json = LocalApiClient::serialize(body)});
}

std::string ConnectorApiDelegate::track_decode(const std::string& body) const {
  // core::decodeText first reads the body as text, and the result is then parsed as a string value
  // under the type name "String".
  return LocalApiClient::deserializeFromStringAs<std::string>(core::decodeText(body), "String");
}

std::string ConnectorApiDelegate::create_decode(const std::string& body) const {
  // Shares track's decoding, so changing one changes both.
  return track_decode(body);
}

}  // namespace kalvex::connector
