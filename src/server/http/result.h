// What a handler may return, and how it becomes an answer.
//
//   Response                       itself
//   text (std::string)             200, "text/plain"
//   Bytes                          200, "application/octet-stream"
//   any record (and lists of them) 200, its compact JSON text, "application/json"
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
#include "common/record/json_text.h"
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
  // Records are written straight into the answer's text: the same text as their JSON tree's,
  // without building the tree.
  template <record::RecordType R>
  Result(const R& r) {
    std::string text;
    record::appendJson(r, text);
    value_ = Response::text(200, std::move(text), "application/json");
  }
  template <record::RecordType R>
  Result(const std::vector<R>& list) {
    std::string text = "[";
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) text.push_back(',');
      record::appendJson(list[i], text);
    }
    text.push_back(']');
    value_ = Response::text(200, std::move(text), "application/json");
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
