// An incoming request as handlers see it: method, path, headers, a body read as text, and the
// path parameters the router matched.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/json.h"
#include "server/http/asio.h"

namespace kalvex::server {

class Connection;

class Request {
 public:
  using Message = http::request<http::string_body>;

  explicit Request(Message message, std::shared_ptr<Connection> connection = nullptr);

  // Upper case, as it came on the wire ("GET", "POST").
  const std::string& method() const { return method_; }
  // The path as sent, without the query string; percent-escapes are left as they are.
  const std::string& path() const { return path_; }
  // The query string without "?", or "" when there is none.
  const std::string& query() const { return query_; }
  const std::string& body() const { return message_.body(); }
  // The body moved out (the request holds an empty one afterwards): a handler that reads a large
  // body once need not hold it to the end of the request.
  std::string takeBody() { return std::move(message_.body()); }
  // The header's value, or "" when it is absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  const Message& message() const { return message_; }

  // The body decoded as JSON. An empty, malformed or too deeply nested body raises FormatError.
  Json json() const;

  // The path parameter's text, percent-decoded, or "" when the matched route has no such parameter.
  std::string param(std::string_view name) const;
  void setParams(std::map<std::string, std::string, std::less<>> params) { params_ = std::move(params); }

  // Whether the request asks for a websocket upgrade.
  bool isWebSocketUpgrade() const;
  // The connection the request came on (absent for requests built in code).
  const std::shared_ptr<Connection>& connection() const { return connection_; }

 private:
  Message message_;
  std::string method_;
  std::string path_;
  std::string query_;
  std::map<std::string, std::string, std::less<>> params_;
  std::shared_ptr<Connection> connection_;
};

}  // namespace kalvex::server
