#include "server/http/response.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kalvex::server {

namespace {
beast::string_view sv(std::string_view s) { return beast::string_view(s.data(), s.size()); }
}  // namespace

bool isAscii(std::string_view text) {
  // Eight bytes at a time: answers run to many megabytes.
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= text.size(); i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (word & kHighBits) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

std::uint64_t AnswerBody::size(const value_type& body) {
  std::uint64_t size = body.text.size();
  for (const auto piece : body.pieces) size += piece.size();
  return size;
}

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
  Response r(status);
  r.setBody(std::move(body));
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
  bodyKind_ = kind;
  return *this;
}

Response& Response::setPieces(std::vector<std::string_view> pieces, std::shared_ptr<const void> held) {
  body_.clear();
  pieces_ = std::move(pieces);
  held_ = std::move(held);
  bodyKind_ = BodyKind::kText;
  return *this;
}

size_t Response::bodySize() const {
  size_t size = body_.size();
  for (const auto piece : pieces_) size += piece.size();
  return size;
}

http::response<AnswerBody> Response::toMessage(unsigned version, bool keepAlive, bool headOnly) && {
  http::response<AnswerBody> msg{static_cast<http::status>(status_), version};
  for (const auto& f : headers_) msg.insert(f.name_string(), f.value());
  const bool ascii = isAscii(body_) && std::all_of(pieces_.begin(), pieces_.end(), isAscii);
  if (bodyKind_ == BodyKind::kText && !ascii) {
    auto type = header("Content-Type");
    msg.set(http::field::content_type,
            type.empty() ? std::string("application/octet-stream; charset=utf-8")
                         : type + "; charset=utf-8");
  }
  msg.keep_alive(keepAlive);
  msg.content_length(bodySize());
  if (!headOnly) msg.body() = AnswerBody::value_type{std::move(body_), std::move(pieces_), std::move(held_)};
  return msg;
}

}  // namespace kalvex::server
