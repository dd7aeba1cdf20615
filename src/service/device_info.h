// The device-information source: the machine name per platform.
#pragma once

#include <filesystem>
#include <string>

namespace kalvex::service {

class DeviceInfo {
 public:
  // On Linux the machine identifier from `machineIdFile`, else "unknown_linux_machine".
  static std::string machineName(const std::filesystem::path& machineIdFile = "/etc/machine-id");
};

}  // namespace kalvex::service
