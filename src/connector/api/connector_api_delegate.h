// The request layer of the client of the service's own connector endpoints: builds the track
// and create requests (POST "/{application}/track" and "/{application}/create", JSON body) and
// decodes their answers as text.
#pragma once

#include <string>

#include "connector/model/suggestion_records.h"
#include "connector/model/tracking_records.h"
#include "core/api/api_operation.h"

namespace kalvex::connector {

class ConnectorApiDelegate {
 public:
  static const core::ApiOperation kTrack;
  static const core::ApiOperation kCreate;

  // The loopback client is not owned; it must outlive the delegate.
  explicit ConnectorApiDelegate(core::ApiTransport& client) : client_(client) {}

  // `application` is the registered application's identifier, sent as one path segment
  // (percent-encoded, so a slash in it cannot reach another route).
  core::Task<core::ApiAnswer> track(const std::string& application,
                                    const SeededConnectorTracking& body);
  core::Task<core::ApiAnswer> create(const std::string& application,
                                     const SeededConnectorCreation& body);

  // The answer body as text, exactly as sent (JSON quotes included).
  std::string track_decode(const std::string& body) const;
  std::string create_decode(const std::string& body) const;

 private:
  core::ApiTransport& client_;
};

}  // namespace kalvex::connector
