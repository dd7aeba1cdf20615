/*
 * Reads the machine name on Linux from the first line of a machine-id file, trimming trailing
 * spaces, tabs and carriage returns. Other platforms get a fixed name.
 */
#include "service/device_info.h"

#include <fstream>
#include <string>

namespace kalvex::service {

std::string DeviceInfo::machineName(const std::filesystem::path& machineIdFile) {
#if defined(__linux__)
  std::ifstream in(machineIdFile);
  std::string id;
  if (in && std::getline(in, id)) {
    while (!id.empty() && (id.back() == ' ' || id.back() == '\r' || id.back() == '\t')) id.pop_back();
    if (!id.empty()) return id;
  }
  return "unknown_linux_machine";
#else
  (void)machineIdFile;
  return "unknown_machine";
#endif
}

}  // namespace kalvex::service
