// The generated-client frame: one operation described by data, sent and checked by generic code.
//
// A `<Resource>ApiDelegate` declares one ApiOperation per operation and builds its request with
// sendOperation(); the `<Resource>Api` method applies acceptAnswer() and decodes the body:
//
//   static const ApiOperation kAssetSnapshot{.method = "GET", .path = "/asset/{asset}",
//                                            .accepted = {200, 410}};
//   Task<ApiAnswer> AssetApiDelegate::assetSnapshot(std::string asset) {
//     return sendOperation(transport_, kAssetSnapshot, {.path = {{"asset", PathValue{asset}}}});
//   }
//   Asset AssetApiDelegate::assetSnapshot_decode(const std::string& body) {
//     return decodeResult<Asset>(body, "Asset");
//   }
//   Task<Asset> AssetApi::assetSnapshot(std::string asset) {
//     ApiAnswer answer = co_await delegate_.assetSnapshot(asset);
//     std::optional<std::string> body = acceptAnswer(kAssetSnapshot, std::move(answer));
//     co_return delegate_.assetSnapshot_decode(*body);
//   }
//
// Record bodies are serialized with LocalApiClient::serialize into ApiCall::json; path and query
// values are rendered with LocalApiClient::parameterToString (date-times come pre-encoded: set
// PathValue::encoded). Keep coroutine bodies free of lambdas and "co_return co_await": GCC 12
// miscompiles both.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/api_transport.h"

namespace kalvex::core {

struct ApiOperation {
  std::string_view method;  // "GET" or "POST"
  std::string_view path;    // relative to the base, placeholders in braces: "/asset/{asset}"
  std::vector<int> accepted = {200};
  // False for the operations that list 204 alone and give nothing back.
  bool hasResult = true;
  std::string_view accept = "application/json";
  // The media types of the body; the first becomes "Content-Type". Empty: no body.
  std::vector<std::string_view> contentTypes = {};
  std::vector<std::string> authNames = {};
};

// A path value as rendered for the URL. Date-time values come already percent-encoded from the
// serializer and are not encoded again.
struct PathValue {
  std::string text;
  bool encoded = false;
};

// One form field; an absent value is dropped.
using FormField = std::pair<std::string, std::optional<std::string>>;

// The arguments of one call.
struct ApiCall {
  std::vector<std::pair<std::string, PathValue>> path = {};
  QueryPairs query = {};
  // A record body, already serialized to JSON-ready data.
  std::optional<Json> json = std::nullopt;
  // A form body (fields in the operation's order).
  std::optional<std::vector<FormField>> form = std::nullopt;
};

// Query rule: nothing for an absent value or empty name; a single value as one pair.
void addQuery(QueryPairs& query, std::string_view name, const std::optional<std::string>& value);
// A list as one pair joined by the collection format's separator: "csv" ",", "ssv" " ",
// "tsv" tab, "pipes" "|"; empty or unknown formats join with ",".
void addQuery(QueryPairs& query, std::string_view name, const std::optional<std::vector<std::string>>& values,
              std::string_view collectionFormat);

// The template with every "{name}" replaced by its value as one percent-encoded segment.
std::string expandPath(std::string_view pathTemplate, const std::vector<std::pair<std::string, PathValue>>& values);

// name=value pairs joined by "&", values encoded as URI components, absent values dropped.
std::string formBody(const std::vector<FormField>& fields);

// Builds the operation's request (Accept, Content-Type, body, authentication names) and sends it.
Task<ApiAnswer> sendOperation(ApiTransport& transport, const ApiOperation& operation, ApiCall call);

// The status policy. Returns the body to decode, or nothing for an operation without result.
// Fails with ApiError 500 "Invalid response code <n> returned from API" for an unlisted status,
// ApiError(status, body) for a listed status of 400 or above, and ApiError 500 "Received an
// empty body (not in a 204)" for a missing body. Given the answer moved, its body is moved on, never copied.
std::optional<std::string> acceptAnswer(const ApiOperation& operation, ApiAnswer answer);

// The body as UTF-8 text; malformed bytes raise FormatError.
std::string decodeText(const std::string& body);

}  // namespace kalvex::core

namespace kalvex::core {

// sendOperation followed by acceptAnswer: the body to decode, or nothing.
Task<std::optional<std::string>> callOperation(ApiTransport& transport, const ApiOperation& operation, ApiCall call);

// A body decoded by type name with the core serializer: "String" gives the text itself, a
// record name reads the record. A value of another type (JSON null included) raises TypeError.
template <class T>
T decodeResult(const std::string& body, std::string_view typeName);

}  // namespace kalvex::core

#include "core/api/api_decode.h"
