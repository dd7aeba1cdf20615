/*
 * Implements ApiTransport. send calls build, which turns the path, query pairs, authentication
 * names, headers and body into an ApiRequest, and then exchange. exchange runs that request
 * through the hooks, sends it with the HttpClient and turns the result into an ApiAnswer or an
 * exception. The auth schemes, default headers, hooks and timeout are set on the transport
 * beforehand and are read on every call.
 */
#include "core/api/api_transport.h"

#include <algorithm>
#include <stdexcept>

#include "common/errors.h"
#include "common/utf8.h"
#include "core/api/url_encoding.h"

namespace kalvex::core {

namespace {

// The query pairs as a map in first-seen order, a later pair replacing an earlier value.
std::string encodeQuery(const QueryPairs& pairs) {
  // This is a linear search that keeps each name in its first-seen position with its last value,
  // so the pairs a=1, b=2, a=3 come out as a=3 then b=2.
  std::vector<std::pair<std::string, std::string>> merged;
  for (const auto& [name, value] : pairs) {
    auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& p) { return p.first == name; });
    if (it != merged.end()) {
      it->second = value;
    } else {
      merged.emplace_back(name, value);
    }
  }
  std::string out;
  for (const auto& [name, value] : merged) {
    if (!out.empty()) out += '&';
    out += encodeQueryComponent(name) + "=" + encodeQueryComponent(value);
  }
  return out;
}

// Resolves dot segments in the URL's path only.
std::string normalizeUrl(const std::string& url) {
  // Without "://" the path is taken to start at index 0. With a scheme, the path starts at the
  // first '/' after the authority, and a URL with no such slash is returned unchanged.
  auto schemeEnd = url.find("://");
  size_t pathStart = schemeEnd == std::string::npos ? 0 : url.find('/', schemeEnd + 3);
  if (pathStart == std::string::npos) return url;
  // Anything from '?' or '#' onward is copied back untouched, so dot segments inside the query are
  // never resolved.
  size_t pathEnd = url.find_first_of("?#", pathStart);
  if (pathEnd == std::string::npos) pathEnd = url.size();
  return url.substr(0, pathStart) + removeDotSegments(url.substr(pathStart, pathEnd - pathStart)) +
         url.substr(pathEnd);
}

}  // namespace

// http_ is a reference, so the HttpClient passed in must outlive the transport.
ApiTransport::ApiTransport(std::string baseUrl, HttpClient& http) : baseUrl_(std::move(baseUrl)), http_(http) {}

void ApiTransport::setAuthScheme(const std::string& name, AuthScheme scheme) {
  schemes_.insert_or_assign(name, std::move(scheme));
}

void ApiTransport::addHook(ApiHook hook) { hooks_.push_back(std::move(hook)); }

ApiRequest ApiTransport::build(const std::string& path, const QueryPairs& query, const ApiBody& body,
                               const std::vector<std::string>& authNames, const std::string& method,
                               HeaderMap headers) const {
  ApiRequest request;
  request.method = method;
  std::string url = baseUrl_ + path;
  // The query is added with "?" or "&", depending on whether the base and path already hold a '?'.
  if (auto q = encodeQuery(query); !q.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + q;
  request.url = normalizeUrl(url);

  // Names are applied in order and each scheme that yields a value overwrites Authorization, so
  // the last one wins. A name that is not registered throws before anything is sent.
  for (const auto& name : authNames) {
    auto it = schemes_.find(name);
    if (it == schemes_.end()) throw std::invalid_argument("Authentication undefined: " + name);
    if (auto value = it->second.authorization()) headers["Authorization"] = *value;
  }
  // Default headers go in after the operation's own headers, so a default with the same name
  // replaces it, Content-Type and Authorization included.
  for (const auto& [name, value] : defaultHeaders_) headers[name] = value;
  // Content-Type is taken out of the map and kept in contentType; exchange appends it as the last
  // outgoing header.
  if (auto it = headers.find("Content-Type"); it != headers.end()) {
    request.contentType = it->second;
    headers.erase(it);
  }
  request.headers = std::move(headers);

  // GET, HEAD and DELETE carry no body at all. Every other method always has one, an empty string
  // when body is monostate.
  if (method != "GET" && method != "HEAD" && method != "DELETE") {
    if (const auto* json = std::get_if<Json>(&body)) {
      request.body = dumpJson(*json);
    } else if (const auto* text = std::get_if<std::string>(&body)) {
      request.body = *text;
    } else {
      request.body = std::string();
    }
  }
  return request;
}

Task<ApiAnswer> ApiTransport::send(std::string path, QueryPairs query, ApiBody body,
                                   std::vector<std::string> authNames, std::string method, HeaderMap headers) {
  ApiRequest request = build(path, query, body, authNames, method, std::move(headers));
  ApiAnswer answer = co_await exchange(std::move(request));
  co_return answer;
}

Task<ApiAnswer> ApiTransport::exchange(ApiRequest request) {
  // Hooks run in the order they were added and get the request by reference, so one hook's changes
  // reach the later hooks and the send. The first onRequest that returns an answer ends the call:
  // the network, the onAnswer callbacks and the 2xx check are all skipped.
  for (const auto& hook : hooks_) {
    if (!hook.onRequest) continue;
    std::optional<ApiAnswer> early = co_await hook.onRequest(request);
    if (early) co_return *early;
  }

  HttpRequest outgoing;
  outgoing.method = request.method;
  outgoing.url = request.url;
  for (const auto& [name, value] : request.headers) outgoing.headers.emplace_back(name, value);
  if (request.contentType) outgoing.headers.emplace_back("Content-Type", *request.contentType);
  outgoing.body = request.body;
  // The limit is read per exchange, so a later setTimeout affects only calls sent after it.
  outgoing.timeout = timeout_;

  std::exception_ptr failure;
  std::optional<ApiAnswer> answer;
  try {
    HttpAnswer got = co_await http_.send(std::move(outgoing));
    // A status of 0 from the client is reported as 500.
    answer = ApiAnswer{got.status == 0 ? 500 : got.status, std::move(got.body)};
  } catch (const HttpConnectionError& e) {
    // The message names the limit only when the error reports a time-out and a limit is set. The
    // caught exception is passed along to the ApiError.
    const std::string text = e.timedOut() && timeout_
                                 ? "Connection error: no answer within " + std::to_string(timeout_->count()) + " ms"
                                 : std::string("Connection error");
    failure = std::make_exception_ptr(ApiError(500, text, std::current_exception()));
  } catch (...) {
    // Any other exception is kept as it was thrown and reaches the caller unchanged unless a hook
    // answers for it.
    failure = std::current_exception();
  }

  if (failure) {
    // The first onFailure that returns an answer ends the call, and that answer is returned
    // without the 2xx check.
    for (const auto& hook : hooks_) {
      if (!hook.onFailure) continue;
      std::optional<ApiAnswer> instead = co_await hook.onFailure(failure);
      if (instead) co_return *instead;
    }
    std::rethrow_exception(failure);
  }
  // Each onAnswer gets the previous hook's result, and the status check below sees only the last
  // one.
  for (const auto& hook : hooks_) {
    if (hook.onAnswer) answer = co_await hook.onAnswer(std::move(*answer));
  }
  // A non-2xx answer raises ApiError with the body text, which is empty when the body is absent; a
  // body that is not valid UTF-8 raises FormatError instead.
  if (answer->status < 200 || answer->status > 299) {
    const std::string& text = answer->body ? *answer->body : std::string();
    if (!isValidUtf8(text)) throw FormatError("The answer body is not valid UTF-8");
    throw ApiError(answer->status, text);
  }
  co_return std::move(*answer);  // a listing's answer may be the whole collection: never copied
}

}  // namespace kalvex::core
