/*
 * One loopback operation, the ordered metrics of formats, described as a ResourceOperation with no
 * arguments and shared by the delegate's send and decode and by MetricsApi's completion.
 */
#include "core/api/metrics_api.h"

namespace kalvex::core {

namespace {

const ResourceOperation<OrderedMetrics> kMetricsFormatsOrdered{
    {.method = "GET", .path = "/metrics/formats/ordered"}, {}, "OrderedMetrics"};

}  // namespace

Task<ApiAnswer> MetricsApiDelegate::metricsFormatsOrdered() {
  return sendResourceRequest(transport_, kMetricsFormatsOrdered);
}
OrderedMetrics MetricsApiDelegate::metricsFormatsOrdered_decode(const std::string& body) {
  return decodeResourceAnswer(kMetricsFormatsOrdered, body);
}
Task<OrderedMetrics> MetricsApi::metricsFormatsOrdered() {
  return completeResourceCall(delegate_.metricsFormatsOrdered(), kMetricsFormatsOrdered);
}

}  // namespace kalvex::core
