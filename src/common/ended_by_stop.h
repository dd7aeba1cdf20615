// Work that the service's stop ended: a read of the store still under way when the store closed,
// or a use of the store asked for after that. Nobody waits for its answer any more, and it is no
// fault: the request log says the request was ended by the stop (below error level) and no crash
// report is sent. A client whose connection still stands is answered 503.
//
// Mixed into an exception class beside its std::exception base, as AnsweredFailure is:
//   class StoreClosedError : public std::runtime_error, public EndedByStop { ... };
#pragma once

#include <exception>

#include "common/answered_failure.h"

namespace kalvex {

class EndedByStop : public AnsweredFailure {
 protected:
  EndedByStop() : AnsweredFailure(503, "The service is stopping; try again once it has started again.") {}
};

// Whether `failure` is work the stop ended.
inline bool endedByStop(const std::exception& failure) { return dynamic_cast<const EndedByStop*>(&failure) != nullptr; }

}  // namespace kalvex
