// An answer: status, headers (names compared without regard to case), a body and a context map.
//
// A text body is UTF-8; when it is not plain ASCII, "; charset=utf-8" is added to its content
// type on the wire. A byte body is sent as it is. A streamed body (body_source.h) is made while
// it is written; whether its text is plain ASCII is told when it is made, since the content
// type goes out before it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/json.h"
#include "server/http/asio.h"
#include "server/http/body_source.h"

namespace kalvex::server {

class Response {
 public:
  enum class BodyKind { kText, kBytes, kStream };

  Response() = default;
  explicit Response(int status) : status_(status) {}

  // Status with a text body; contentType "" sets no content type.
  static Response text(int status, std::string body, std::string_view contentType = "text/plain");
  // Status 200 with a byte body and "application/octet-stream".
  static Response bytes(std::string body, std::string_view contentType = "application/octet-stream");
  // Status with the value written as compact JSON and "application/json".
  static Response json(int status, const Json& value);
  // Status with a text body made while it is written; `ascii`: whether all of it is plain ASCII.
  static Response textStream(int status, std::shared_ptr<BodySource> source, std::string_view contentType, bool ascii);

  int status() const { return status_; }
  // Empty for a streamed body.
  const std::string& body() const { return body_; }
  const std::shared_ptr<BodySource>& stream() const { return stream_; }
  BodyKind bodyKind() const { return bodyKind_; }
  const http::fields& headers() const { return headers_; }
  std::string header(std::string_view name) const;
  std::map<std::string, std::string>& context() { return context_; }

  Response& setStatus(int status) { status_ = status; return *this; }
  // Replaces a header of the same name.
  Response& setHeader(std::string_view name, std::string_view value);
  Response& removeHeader(std::string_view name);
  Response& setBody(std::string body, BodyKind kind = BodyKind::kText);

  // The wire form: content type with the charset rule and the content length.
  // `headOnly` keeps the headers (length included) and drops the body. The body moves into the
  // message (an answer can be many megabytes).
  http::response<http::string_body> toMessage(unsigned version, bool keepAlive, bool headOnly) &&;
  // The head of a streamed answer: the same headers, chunked instead of a length (HTTP/1.1; an
  // HTTP/1.0 body ends with the connection instead).
  http::response<http::empty_body> toStreamHead(unsigned version, bool keepAlive) const;

 private:
  // Status, headers and the content type with the charset rule.
  template <class Body>
  void writeHead(http::response<Body>& msg, bool ascii) const;

  int status_ = 200;
  http::fields headers_;
  std::string body_;
  BodyKind bodyKind_ = BodyKind::kText;
  std::shared_ptr<BodySource> stream_;
  bool streamAscii_ = true;
  std::map<std::string, std::string> context_;
};

}  // namespace kalvex::server
