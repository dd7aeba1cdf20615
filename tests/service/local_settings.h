// The settings of a service built inside a test process, loaded as start-up loads its
// environment file: "dbMode" LOCAL, and connectivity probed at a closed loopback target of the
// process's own rather than at the public resolvers probed by default.
#pragma once

#include <fstream>

#include "app/probe_target.h"
#include "service/env_conf.h"
#include "service/env_file.h"
#include "service/temp_dir.h"

namespace kalvex::service::testing {

inline void loadLocalSettings() {
  static ProbeTarget probe;  // bound until the process ends
  TempDir dir;
  const auto file = dir.path() / "service.env";
  std::ofstream(file) << "dbMode=LOCAL\n" << probe.setting();
  Environment::load(file, {});
  EnvConf::setupFromEnv(Environment::map());
}

}  // namespace kalvex::service::testing
