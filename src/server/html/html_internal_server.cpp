#include "server/html/html_internal_server.h"

#include <iostream>

#include "core/model/html_webpage.h"

namespace kalvex::server {

const std::vector<Endpoint>& HtmlInternalServer::endpoints() {
  if (!endpoints_) {
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "webpage"), bindHandler(this, &HtmlInternalServer::webpage)),
    };
  }
  return *endpoints_;
}

Task<Response> HtmlInternalServer::webpage(Request& request) {
  auto page = record::fromJson<core::HtmlWebpage>(request.json());
  std::cout << "html logs: " << std::endl;
  std::cout << record::toString(page) << std::endl;
  co_return Response::json(200, "OK");
}

}  // namespace kalvex::server
