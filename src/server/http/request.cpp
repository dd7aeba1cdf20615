/*
 * Builds the handler's view of a parsed message. The constructor upper-cases the method and splits
 * the target into path and query once, and the accessors then read those fields or the held
 * message. Path parameters stay empty until setParams is called with the router's match.
 */
#include "server/http/request.h"

#include <algorithm>
#include <cctype>

#include "common/errors.h"

namespace kalvex::server {

Request::Request(Message message, std::shared_ptr<Connection> connection)
    : message_(std::move(message)), connection_(std::move(connection)) {
  method_ = std::string(message_.method_string());
  std::transform(method_.begin(), method_.end(), method_.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::string_view target(message_.target().data(), message_.target().size());
  // Only the first '?' splits: "/a?b?c" gives path "/a" and query "b?c". Without a '?', substr(0,
  // npos) keeps the whole target.
  auto q = target.find('?');
  path_ = std::string(target.substr(0, q));
  if (q != std::string_view::npos) query_ = std::string(target.substr(q + 1));
}

std::string Request::header(std::string_view name) const {
  auto it = message_.find(beast::string_view(name.data(), name.size()));
  if (it == message_.end()) return {};
  return std::string(it->value());
}

bool Request::hasHeader(std::string_view name) const {
  return message_.find(beast::string_view(name.data(), name.size())) != message_.end();
}

Json Request::json() const {
  if (message_.body().empty()) throw FormatError("Invalid JSON: the request body is empty");
  return parseJson(message_.body());
}

std::string Request::param(std::string_view name) const {
  auto it = params_.find(name);
  return it == params_.end() ? std::string() : it->second;
}

bool Request::isWebSocketUpgrade() const { return beast::websocket::is_upgrade(message_); }

}  // namespace kalvex::server
