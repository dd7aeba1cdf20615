// The transport shared by every generated client of one base address.
//
// It joins base and path, encodes the query, adds the named authentication schemes' headers
// and the default headers, writes the body, passes the request through the hooks and sends it.
// A 2xx answer completes the call; any other status fails with ApiError(status, body text);
// no answer at all fails with ApiError(500, "Connection error"). An answer given by a hook is
// taken whatever its status. With a time limit set, a call still unanswered when it runs out
// fails with ApiError(500, "Connection error: no answer within <n> ms").
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/json.h"
#include "core/api/api_answer.h"
#include "core/api/auth_scheme.h"
#include "core/api/http/http_client.h"

namespace kalvex::core {

// A request body: nothing, JSON-ready data (written as JSON text), or text sent unchanged.
using ApiBody = std::variant<std::monostate, Json, std::string>;

using QueryPairs = std::vector<std::pair<std::string, std::string>>;
using HeaderMap = std::map<std::string, std::string>;

// The outgoing request as hooks see it.
struct ApiRequest {
  std::string method;
  std::string url;  // full, with the query
  HeaderMap headers;
  std::optional<std::string> contentType;
  std::optional<std::string> body;  // absent for GET, HEAD and DELETE
};

// Each callback is optional. onRequest may change the request, answer it (the answer is used
// instead of the network) or fail it by throwing. onAnswer may replace a network answer.
// onFailure may answer a failed call instead of letting the failure pass.
struct ApiHook {
  std::function<Task<std::optional<ApiAnswer>>(ApiRequest&)> onRequest;
  std::function<Task<ApiAnswer>(ApiAnswer)> onAnswer;
  std::function<Task<std::optional<ApiAnswer>>(std::exception_ptr)> onFailure;
};

class ApiTransport {
 public:
  explicit ApiTransport(std::string baseUrl, HttpClient& http = HttpClient::shared());

  const std::string& baseUrl() const { return baseUrl_; }
  HeaderMap& defaultHeaders() { return defaultHeaders_; }

  // Puts the scheme under the name, replacing an earlier one.
  void setAuthScheme(const std::string& name, AuthScheme scheme);
  // Appends a hook; hooks run in the order added.
  void addHook(ApiHook hook);
  // The time limit of every call sent over the network from now on (none: no limit).
  void setTimeout(std::optional<std::chrono::milliseconds> limit) { timeout_ = limit; }

  // An authentication name without a scheme fails with std::invalid_argument
  // "Authentication undefined: <name>" before anything is sent.
  Task<ApiAnswer> send(std::string path, QueryPairs query, ApiBody body, std::vector<std::string> authNames,
                       std::string method, HeaderMap headers);

 private:
  ApiRequest build(const std::string& path, const QueryPairs& query, const ApiBody& body,
                   const std::vector<std::string>& authNames, const std::string& method, HeaderMap headers) const;
  Task<ApiAnswer> exchange(ApiRequest request);

  std::string baseUrl_;
  HttpClient& http_;
  HeaderMap defaultHeaders_;
  std::map<std::string, AuthScheme> schemes_;
  std::vector<ApiHook> hooks_;
  std::optional<std::chrono::milliseconds> timeout_;
};

}  // namespace kalvex::core
