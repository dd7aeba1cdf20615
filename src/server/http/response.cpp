/*
 * Builds answers and turns them into wire messages. Factories and setters fix the body kind and
 * record whether the text is plain ASCII when the body is set, and writeHead uses that flag to
 * append "; charset=utf-8" to the content type. toMessage moves the text and pieces into an
 * AnswerBody, whose writer hands every non-empty buffer to Beast in one call. toStreamHead builds
 * only the head for a streamed body, chunked on HTTP/1.1.
 */
#include "server/http/response.h"

#include "common/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kalvex::server {

namespace {
beast::string_view sv(std::string_view s) { return beast::string_view(s.data(), s.size()); }
}  // namespace

std::uint64_t AnswerBody::size(const value_type& body) {
  std::uint64_t size = body.text.size();
  for (const auto piece : body.pieces) size += piece.size();
  return size;
}

// Returns every buffer on the first call and none after; the false in the pair tells Beast that no
// more data follows. Empty text and empty pieces are left out, and a body with nothing in it
// yields none at once.
boost::optional<std::pair<AnswerBody::writer::const_buffers_type, bool>> AnswerBody::writer::get(beast::error_code& ec) {
  ec = {};
  if (done_) return boost::none;
  done_ = true;
  const_buffers_type buffers;
  buffers.reserve(1 + body_.pieces.size());
  if (!body_.text.empty()) buffers.emplace_back(body_.text.data(), body_.text.size());
  for (const auto piece : body_.pieces) {
    if (!piece.empty()) buffers.emplace_back(piece.data(), piece.size());
  }
  if (buffers.empty()) return boost::none;
  return std::make_pair(std::move(buffers), false);
}

Response Response::text(int status, std::string body, std::string_view contentType) {
  const bool ascii = isAscii(body);
  return text(status, std::move(body), contentType, ascii);
}

Response Response::text(int status, std::string body, std::string_view contentType, bool ascii) {
  Response r(status);
  // Found where the body was made: a text of hundreds of megabytes is not scanned again here.
  r.body_ = std::move(body);
  r.ascii_ = ascii;
  if (!contentType.empty()) r.setHeader("Content-Type", contentType);
  return r;
}

Response Response::bytes(std::string body, std::string_view contentType) {
  Response r(200);
  r.setBody(std::move(body), BodyKind::kBytes);
  if (!contentType.empty()) r.setHeader("Content-Type", contentType);
  return r;
}

Response Response::json(int status, const Json& value) {
  return text(status, dumpJson(value), "application/json");
}

Response Response::textStream(int status, std::shared_ptr<BodySource> source, std::string_view contentType,
                              bool ascii) {
  Response r(status);
  r.bodyKind_ = BodyKind::kStream;
  r.stream_ = std::move(source);
  r.ascii_ = ascii;
  if (!contentType.empty()) r.setHeader("Content-Type", contentType);
  return r;
}

std::string Response::header(std::string_view name) const {
  auto it = headers_.find(sv(name));
  return it == headers_.end() ? std::string() : std::string(it->value());
}

Response& Response::setHeader(std::string_view name, std::string_view value) {
  headers_.set(sv(name), sv(value));
  return *this;
}

Response& Response::removeHeader(std::string_view name) {
  headers_.erase(sv(name));
  return *this;
}

Response& Response::setBody(std::string body, BodyKind kind) {
  body_ = std::move(body);
  pieces_.clear();
  held_.reset();
  stream_ = nullptr;
  bodyKind_ = kind;
  // Bytes and streams never get a charset, so they count as ASCII; only a text body is scanned.
  ascii_ = kind != BodyKind::kText || isAscii(body_);
  return *this;
}

Response& Response::setPieces(std::vector<std::string_view> pieces, std::shared_ptr<const void> held) {
  body_.clear();
  pieces_ = std::move(pieces);
  held_ = std::move(held);
  stream_ = nullptr;
  bodyKind_ = BodyKind::kText;
  // An empty piece list counts as ASCII, since all_of over no elements is true.
  ascii_ = std::all_of(pieces_.begin(), pieces_.end(), [](std::string_view piece) { return isAscii(piece); });
  return *this;
}

size_t Response::bodySize() const {
  size_t size = body_.size();
  for (const auto piece : pieces_) size += piece.size();
  return size;
}

template <class Body>
void Response::writeHead(http::response<Body>& msg, bool ascii) const {
  msg.result(static_cast<http::status>(status_));
  for (const auto& f : headers_) msg.insert(f.name_string(), f.value());
  // Non-ASCII text with no content type gets "application/octet-stream; charset=utf-8", and with
  // "text/plain" it goes out as "text/plain; charset=utf-8".
  if (!ascii) {
    auto type = header("Content-Type");
    msg.set(http::field::content_type,
            type.empty() ? std::string("application/octet-stream; charset=utf-8")
                         : type + "; charset=utf-8");
  }
}

http::response<AnswerBody> Response::toMessage(unsigned version, bool keepAlive, bool headOnly) && {
  http::response<AnswerBody> msg{static_cast<http::status>(status_), version};
  writeHead(msg, ascii_);
  msg.keep_alive(keepAlive);
  // The length comes from bodySize before the body moves, so a head-only answer keeps the full
  // length while its body stays empty.
  msg.content_length(bodySize());
  if (!headOnly) msg.body() = AnswerBody::value_type{std::move(body_), std::move(pieces_), std::move(held_)};
  return msg;
}

http::response<http::empty_body> Response::toStreamHead(unsigned version, bool keepAlive) const {
  http::response<http::empty_body> msg{static_cast<http::status>(status_), version};
  writeHead(msg, ascii_);
  // Only HTTP/1.1 and later can use chunked framing. On 1.0, keep-alive is dropped so that the
  // connection's close marks the end of the body.
  const bool chunked = version >= 11;
  msg.keep_alive(keepAlive && chunked);
  if (chunked) msg.chunked(true);
  return msg;
}

}  // namespace kalvex::server
