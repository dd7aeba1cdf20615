#include "server/http/response.h"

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
  bodyKind_ = kind;
  return *this;
}

http::response<http::string_body> Response::toMessage(unsigned version, bool keepAlive, bool headOnly) && {
  http::response<http::string_body> msg{static_cast<http::status>(status_), version};
  for (const auto& f : headers_) msg.insert(f.name_string(), f.value());
  if (bodyKind_ == BodyKind::kText && !isAscii(body_)) {
    auto type = header("Content-Type");
    msg.set(http::field::content_type,
            type.empty() ? std::string("application/octet-stream; charset=utf-8")
                         : type + "; charset=utf-8");
  }
  msg.keep_alive(keepAlive);
  msg.content_length(body_.size());
  if (!headOnly) msg.body() = std::move(body_);
  return msg;
}

}  // namespace kalvex::server
