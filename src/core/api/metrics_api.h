// The loopback client of the format metrics, ordered.
#pragma once

#include <string>

#include "core/api/resource_api.h"
#include "core/model/ordered_metrics.h"

namespace kalvex::core {

// The request method returns the undecoded ApiAnswer, and metricsFormatsOrdered_decode turns an
// answer body into OrderedMetrics as a separate step, so the two can be used apart.
class MetricsApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> metricsFormatsOrdered();
  OrderedMetrics metricsFormatsOrdered_decode(const std::string& body);
};

class MetricsApi : public ResourceApi<MetricsApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<OrderedMetrics> metricsFormatsOrdered();
};

}  // namespace kalvex::core
