/*
 * Lifts the soft limit of open descriptors to the hard limit and reports the outcome as one log
 * line; before and now both hold the starting soft limit until setrlimit succeeds.
 */
#include "service/open_files_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace kalvex::service {

namespace {

std::string countText(rlim_t value) { return value == RLIM_INFINITY ? "unlimited" : std::to_string(value); }

}  // namespace

std::string OpenFilesLimit::text() const {
  if (failure) return "Open files: the limit stays at " + countText(before) + " (" + *failure + ")";
  return "Open files: at most " + countText(now) + " (the soft limit was " + countText(before) + ")";
}

OpenFilesLimit raiseOpenFilesLimit() {
  OpenFilesLimit result;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    result.failure = std::strerror(errno);
    return result;
  }
  result.before = limit.rlim_cur;
  result.now = limit.rlim_cur;
  // Already at the hard limit, both unlimited included: nothing to raise, so now stays equal to
  // before.
  if (limit.rlim_cur == limit.rlim_max) return result;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    result.failure = std::strerror(errno);
    return result;
  }
  result.now = limit.rlim_cur;
  return result;
}

}  // namespace kalvex::service
