// What a handler may return, and how it becomes an answer.
//
//   Response                       itself
//   text (std::string)             200, "text/plain"
//   Bytes                          200, "application/octet-stream"
//   any record (and lists of them) its JSON form, then as JSON below
//   Json object or array           200, compact JSON, "application/json"
//   Handler                        that handler called with the same request
//   File                           the file's bytes with a type from its name; 404 when missing
//
// Anything else (no value, a JSON scalar) fails with "No response handler found to handle
// response type: ..."; a result still unresolved after 20 passes fails with "Can not resolve
// response.".
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "common/json.h"
#include "common/record/record.h"
#include "server/http/handler.h"

namespace kalvex::server {

struct Bytes {
  std::string data;
};

struct File {
  std::filesystem::path path;
};

class Result {
 public:
  using Value = std::variant<std::monostate, Response, std::string, Bytes, Json, Handler, File>;

  Result() = default;
  Result(Response r) : value_(std::move(r)) {}
  Result(std::string text) : value_(std::move(text)) {}
  Result(const char* text) : value_(std::string(text)) {}
  Result(Bytes b) : value_(std::move(b)) {}
  Result(Json j) : value_(std::move(j)) {}
  Result(Handler h) : value_(std::move(h)) {}
  Result(File f) : value_(std::move(f)) {}
  template <record::RecordType R>
  Result(const R& r) : value_(record::toJson(r)) {}
  template <record::RecordType R>
  Result(const std::vector<R>& list) : value_(Json::array()) {
    auto& arr = std::get<Json>(value_);
    for (const auto& r : list) arr.push_back(record::toJson(r));
  }

  const Value& value() const { return value_; }
  Value& value() { return value_; }

 private:
  Value value_;
};

// A handler that returns a result instead of an answer.
using ResultHandler = std::function<Task<Result>(Request&)>;

// Turns a result into an answer by the table above.
Task<Response> toResponse(Result result, Request& request);

// The content type served for a file name (by its extension).
std::string contentTypeForFile(const std::filesystem::path& path);

}  // namespace kalvex::server
