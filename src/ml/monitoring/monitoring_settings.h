// Where model-monitoring rows go. All of it is configuration: nothing here is built in.
#pragma once

#include <string>

namespace ml {

struct MonitoringSettings {
  // The service-account key as JSON text. Secret: never logged, shown or stored elsewhere.
  // Empty means monitoring is off.
  std::string credentialJson;
  // The warehouse project; empty means the credential's "project_id".
  std::string projectId;
  // The OAuth token endpoint; empty means the credential's "token_uri".
  std::string tokenEndpoint;
  // Base address of the warehouse's REST API version 2 (up to and without "/projects").
  // Empty means monitoring is off.
  std::string warehouseEndpoint;
};

// The settings that facades built without explicit settings use; the service shell sets them
// once at start from its configuration.
MonitoringSettings monitoringSettings();
void setMonitoringSettings(MonitoringSettings settings);

}  // namespace ml
