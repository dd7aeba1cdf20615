/*
 * Runs the connector track and create calls. Each awaits the delegate's request, passes the answer
 * with its operation to core::acceptAnswer, requires a body, and decodes it through the delegate.
 */
#include "connector/api/connector_api.h"

#include "common/errors.h"

namespace kalvex::connector {

namespace {

// A 200 answer without content is the empty body.
const std::string& requireBody(const std::optional<std::string>& body) {
  if (!body || body->empty()) throw ApiError(500, "Received an empty body (not in a 204)");
  return *body;
}

}  // namespace

// Parameters taken by value live in the coroutine frame, so they stay valid across the co_await.
core::Task<std::string> ConnectorApi::track(std::string application, SeededConnectorTracking body) {
  core::ApiAnswer answer = co_await delegate_.track(application, body);
  std::optional<std::string> text = core::acceptAnswer(ConnectorApiDelegate::kTrack, std::move(answer));
  std::string result = delegate_.track_decode(requireBody(text));
  co_return result;
}

core::Task<std::string> ConnectorApi::create(std::string application, SeededConnectorCreation body) {
  core::ApiAnswer answer = co_await delegate_.create(application, body);
  std::optional<std::string> text = core::acceptAnswer(ConnectorApiDelegate::kCreate, std::move(answer));
  std::string result = delegate_.create_decode(requireBody(text));
  co_return result;
}

}  // namespace kalvex::connector
