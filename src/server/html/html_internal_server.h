// Accepts a web page (address and HTML) that a client posts and writes it to the console.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "server/runtime/endpoint.h"

namespace kalvex::server {

class HtmlInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 1> routes{{
      {"webpage", "/html/webpage"},
  }};

  Router router;
  const std::vector<Endpoint>& endpoints();

  // Prints "html logs: " and the page's text form; answers 200 "\"OK\"" as JSON.
  Task<Response> webpage(Request& request);

 private:
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
