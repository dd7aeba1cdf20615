/*
 * Holds the process-wide MonitoringSettings. Reads and writes take one mutex, and readers get a
 * copy that a later set does not change.
 */
#include "ml/monitoring/monitoring_settings.h"

#include <mutex>

namespace ml {
namespace {

std::mutex settingsMutex;
MonitoringSettings processSettings;

}  // namespace

MonitoringSettings monitoringSettings() {
  std::lock_guard lock(settingsMutex);
  return processSettings;
}

void setMonitoringSettings(MonitoringSettings settings) {
  std::lock_guard lock(settingsMutex);
  processSettings = std::move(settings);
}

}  // namespace ml
