// What every `<Resource>Api` and `<Resource>ApiDelegate` pair shares: each operation is one
// ResourceOperation constant, and three generic functions do the work of its three methods.
//
//   const ResourceOperation<Asset, std::string> kAssetSnapshot{
//       {.method = "GET", .path = "/asset/{asset}", .accepted = {200, 410}}, {"asset"}, "Asset"};
//   // request method:  sendResourceRequest(transport_, kAssetSnapshot, std::move(asset))
//   // decode method:   decodeResourceAnswer(kAssetSnapshot, body)
//   // operation method: completeResourceCall(delegate_.assetSnapshot(std::move(asset)),
//   kAssetSnapshot)
//
// A text argument fills the path placeholder named for it; a record argument is the JSON body.
// Everything runs inside the returned coroutine, so a body that cannot be serialized fails the
// call's future like every other failure.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/api/api_operation.h"  // also brings decodeResult
#include "core/model/local_api_client.h"

namespace kalvex::core {

// Result is void for an operation that gives nothing back (it lists 204 alone).
template <class Result, class... Args>
struct ResourceOperation {
  ApiOperation request;
  // Per argument, in order: the path placeholder a text argument fills; "" for the body record.
  std::array<std::string_view, sizeof...(Args)> arguments = {};
  // The type name the answer body is decoded as ("String": the body text itself).
  std::string_view resultType = {};
};

namespace resource_detail {

inline void putArgument(ApiCall& call, std::string_view placeholder, const std::string& value) {
  call.path.emplace_back(std::string(placeholder),
                         PathValue{LocalApiClient::parameterToString(value).value_or("")});
}

template <class Record>
void putArgument(ApiCall& call, std::string_view, const Record& body) {
  call.json = LocalApiClient::serialize(body);
}

template <class Result, class... Args>
ApiCall buildCall(const ResourceOperation<Result, Args...>& operation, const Args&... args) {
  ApiCall call;
  size_t index = 0;
  (putArgument(call, operation.arguments[index++], args), ...);
  return call;
}

}  // namespace resource_detail

// The request method of a delegate: builds the operation's request and sends it.
template <class Result, class... Args>
Task<ApiAnswer> sendResourceRequest(ApiTransport& transport,
                                    const ResourceOperation<Result, Args...>& operation,
                                    Args... args) {
  ApiCall call = resource_detail::buildCall(operation, args...);
  ApiAnswer answer = co_await sendOperation(transport, operation.request, std::move(call));
  co_return answer;
}

// The decode method of a delegate: the body read as the operation's result type.
template <class Result, class... Args>
Result decodeResourceAnswer(const ResourceOperation<Result, Args...>& operation,
                            const std::string& body) {
  return decodeResult<Result>(body, operation.resultType);
}

// The operation method of an Api: awaits the delegate's request, applies the status policy and
// decodes the body.
template <class Result, class... Args>
Task<Result> completeResourceCall(Task<ApiAnswer> request,
                                  const ResourceOperation<Result, Args...>& operation) {
  ApiAnswer answer = co_await std::move(request);
  std::optional<std::string> body = acceptAnswer(operation.request, std::move(answer));
  Result result = decodeResourceAnswer(operation, *body);
  co_return result;
}

// An operation without a result: a listed (204) answer completes it and its body is not read.
template <class... Args>
Task<void> completeResourceCall(Task<ApiAnswer> request,
                                const ResourceOperation<void, Args...>& operation) {
  ApiAnswer answer = co_await std::move(request);
  acceptAnswer(operation.request, std::move(answer));
}

// The base of every delegate: the shared transport it sends through, which it does not own.
class ResourceApiDelegate {
 public:
  explicit ResourceApiDelegate(ApiTransport& transport) : transport_(transport) {}
  ApiTransport& transport() const { return transport_; }

 protected:
  ApiTransport& transport_;
};

// The base of every client: it creates its delegate over the transport and owns it.
template <class Delegate>
class ResourceApi {
 public:
  explicit ResourceApi(ApiTransport& transport) : delegate_(transport) {}
  Delegate& delegate() { return delegate_; }

 protected:
  Delegate delegate_;
};

}  // namespace kalvex::core
