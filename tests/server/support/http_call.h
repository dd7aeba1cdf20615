// Blocking HTTP calls for tests (libcurl), made from the test thread.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "common/json.h"

namespace kalvex::server::testing {

struct HttpResult {
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// The answer's body read as JSON.
inline Json body(const HttpResult& r) { return parseJson(r.body); }

// Sends a request to http://127.0.0.1:<port><target>. Extra headers as "Name: value". A "Host"
// header among them replaces curl's own.
HttpResult httpCall(unsigned port, const std::string& method, const std::string& target,
                    const std::vector<std::string>& headers = {}, const std::string& body = "",
                    std::chrono::seconds timeout = std::chrono::seconds(10));

}  // namespace kalvex::server::testing
