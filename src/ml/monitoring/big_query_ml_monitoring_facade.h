// Reports each decision of the classification models, and each correction a user makes, as one
// row to the warehouse dataset "CodeModelMonitoring".
//
// Reporting never holds a request up for long and never fails it: the token request and each
// insert are bounded at one second, and a row that cannot be delivered is dropped together with
// the connection, which the next row makes again. Without a credential (or a warehouse
// endpoint) monitoring is off, which the log says once. Runs on the service's event loop.
#pragma once

#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

#include "ml/monitoring/monitoring_http.h"
#include "ml/monitoring/monitoring_settings.h"

namespace ml {

class BigQueryMLMonitoringFacade {
 public:
  // Uses the process-wide settings and the shared HTTP client. Starts connecting at once.
  explicit BigQueryMLMonitoringFacade(boost::asio::any_io_executor executor);
  BigQueryMLMonitoringFacade(boost::asio::any_io_executor executor, MonitoringSettings settings,
                             std::shared_ptr<MonitoringHttp> http);

  // Model ids "t01..." go to "languageClassification", "t02..." to "codeVsText"; any other id
  // throws kalvex::Exception. Completes when the row has been sent or dropped.
  boost::asio::awaitable<void> writeCodeClassification(std::string assetId, std::string modelId,
                                                       std::string classification, double probability,
                                                       std::string context,
                                                       std::optional<std::string> distribution = std::nullopt);

  // A user's correction, to "userCorrections".
  boost::asio::awaitable<void> writeReclassification(std::string assetId, std::string modelId,
                                                     std::string reclassification,
                                                     std::string previousClassification);

  // Whether a warehouse client (a token) is held right now.
  bool connected() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ml
