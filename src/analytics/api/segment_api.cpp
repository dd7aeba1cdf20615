/*
 * Carries out the analytics client's two calls. The constructor builds a transport rooted at the
 * endpoint's "/v1" path, with Basic authentication by the write key and the given time limit, and
 * gives it to the delegate that builds the requests. Each call awaits the delegate's request,
 * passes the answer to core::acceptAnswer with that operation's description, then requires a
 * non-empty body and decodes it.
 */
#include "analytics/api/segment_api.h"

#include "common/errors.h"

namespace kalvex::analytics {

namespace {

// A 200 answer without content is the empty body, not a JSON text to decode.
const std::string& requireBody(const std::optional<std::string>& body) {
  // An absent body and an empty string both fail with ApiError 500, so the decoder is never given
  // nothing to read.
  if (!body || body->empty()) throw ApiError(500, "Received an empty body (not in a 204)");
  return *body;
}

std::unique_ptr<core::ApiTransport> makeTransport(const std::string& endpoint,
                                                  const std::string& writeKey,
                                                  core::HttpClient& http,
                                                  std::chrono::milliseconds timeout) {
  std::string base = endpoint;
  while (!base.empty() && base.back() == '/') base.pop_back();
  auto transport = std::make_unique<core::ApiTransport>(base + "/v1", http);
  // The scheme is registered under kWriteKeyAuth, the name that kTrack and kIdentify list in
  // authNames, so the two names must stay equal.
  transport->setAuthScheme(SegmentApiDelegate::kWriteKeyAuth, core::AuthScheme::basic(writeKey));
  transport->setTimeout(timeout);
  return transport;
}

}  // namespace

// transport_ is declared before delegate_, so it is built first and *transport_ is valid when the
// delegate takes its reference; swapping the two declarations would break that.
SegmentApi::SegmentApi(const std::string& endpoint, const std::string& writeKey,
                       core::HttpClient& http, std::chrono::milliseconds timeout)
    : transport_(makeTransport(endpoint, writeKey, http, timeout)), delegate_(*transport_) {}

std::unique_ptr<SegmentApi> SegmentApi::fromSettings(const std::optional<std::string>& endpoint,
                                                     const std::optional<std::string>& writeKey,
                                                     core::HttpClient& http,
                                                     std::chrono::milliseconds timeout) {
  if (!endpoint || endpoint->empty() || !writeKey || writeKey->empty()) return nullptr;
  return std::make_unique<SegmentApi>(*endpoint, *writeKey, http, timeout);
}

core::Task<SegmentResponse> SegmentApi::track(TrackedSegmentEvent event) {
  // The by-value event lives in the coroutine frame across this co_await, so the reference the
  // delegate receives stays valid while the request is awaited.
  core::ApiAnswer answer = co_await delegate_.track(event);
  std::optional<std::string> body = core::acceptAnswer(SegmentApiDelegate::kTrack, std::move(answer));
  SegmentResponse response = delegate_.track_decode(requireBody(body));
  co_return response;
}

core::Task<SegmentResponse> SegmentApi::identify(IdentifiedSegmentProfile profile) {
  core::ApiAnswer answer = co_await delegate_.identify(profile);
  std::optional<std::string> body = core::acceptAnswer(SegmentApiDelegate::kIdentify, std::move(answer));
  SegmentResponse response = delegate_.identify_decode(requireBody(body));
  co_return response;
}

}  // namespace kalvex::analytics
