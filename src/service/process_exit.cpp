#include "service/process_exit.h"

#include <cstdio>
#include <cstdlib>

#include "service/crash_reporter.h"
#include "service/logger.h"

namespace kalvex::service {

void exitProcess(int code) {
  std::fflush(stdout);
  logger().fileOutput().waitIdle();
  CrashReporter::instance().waitIdle();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace kalvex::service
