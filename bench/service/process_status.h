// What the benchmarks read of a running process and of the machine.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kalvex::bench {

// Fields of /proc/<pid>/status in KiB, by name.
inline std::map<std::string, double> statusOf(pid_t pid) {
  std::map<std::string, double> fields;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    std::istringstream in(line);
    std::string key;
    double kib = 0;
    if (in >> key >> kib && key.back() == ':') fields[key.substr(0, key.size() - 1)] = kib;
  }
  return fields;
}

// The machine's load average over the last minute: time figures move with it.
inline double loadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

}  // namespace kalvex::bench
