// An answer: status, headers (names compared without regard to case), a body and a context map.
//
// A text body is UTF-8; when it is not plain ASCII, "; charset=utf-8" is added to its content
// type on the wire. Whether it is is read where the body is set, so that an answer of many
// megabytes made on a worker is not read again on the loop. A byte body is sent as it is. A streamed body (body_source.h) is made while
// it is written; whether its text is plain ASCII is told when it is made, since the content
// type goes out before it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "server/http/asio.h"
#include "server/http/body_source.h"

namespace kalvex::server {

// The body of an answer on the wire: its text, then pieces of text that live in buffers the body
// holds a share of. An answer that repeats a long text in several places points at that text
// each time instead of holding every repetition.
struct AnswerBody {
  struct value_type {
    std::string text;
    std::vector<std::string_view> pieces;
    std::shared_ptr<const void> held;  // what the pieces point into
  };
  static std::uint64_t size(const value_type& body);

  class writer {
   public:
    using const_buffers_type = std::vector<asio::const_buffer>;
    template <bool isRequest, class Fields>
    writer(const http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}
    void init(beast::error_code& ec) { ec = {}; }
    // Everything at once: the pieces are in memory already.
    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec);

   private:
    const value_type& body_;
    bool done_ = false;
  };
};

class Response {
 public:
  enum class BodyKind { kText, kBytes, kStream };

  Response() = default;
  explicit Response(int status) : status_(status) {}

  // Status with a text body; contentType "" sets no content type.
  static Response text(int status, std::string body, std::string_view contentType = "text/plain");
  // The same for a text whose charset is already known (`ascii`: all of it is plain ASCII), made
  // off the loop: a text of many megabytes is not read through again on the loop to tell.
  static Response text(int status, std::string body, std::string_view contentType, bool ascii);
  // Status 200 with a byte body and "application/octet-stream".
  static Response bytes(std::string body, std::string_view contentType = "application/octet-stream");
  // Status with the value written as compact JSON and "application/json".
  static Response json(int status, const Json& value);
  // Status with a text body made while it is written; `ascii`: whether all of it is plain ASCII.
  static Response textStream(int status, std::shared_ptr<BodySource> source, std::string_view contentType, bool ascii);

  int status() const { return status_; }
  // The text body; an answer of pieces (setPieces) or a streamed one has none.
  const std::string& body() const { return body_; }
  // The body's size in bytes, pieces included (0 for a streamed body).
  size_t bodySize() const;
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
  // A text body written from pieces that point into `held`, one after another, never joined.
  Response& setPieces(std::vector<std::string_view> pieces, std::shared_ptr<const void> held);

  // The wire form: content type with the charset rule and the content length.
  // `headOnly` keeps the headers (length included) and drops the body. The body moves into the
  // message (an answer can be many megabytes).
  http::response<AnswerBody> toMessage(unsigned version, bool keepAlive, bool headOnly) &&;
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
  std::vector<std::string_view> pieces_;
  std::shared_ptr<const void> held_;
  BodyKind bodyKind_ = BodyKind::kText;
  std::shared_ptr<BodySource> stream_;
  bool ascii_ = true;  // the text body, its pieces or the streamed text are plain ASCII
  std::map<std::string, std::string> context_;
};

}  // namespace kalvex::server
