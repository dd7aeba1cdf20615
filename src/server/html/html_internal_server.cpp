/*
 * Mounts one POST route that parses the body as an HtmlWebpage and prints its text form to the
 * console, answering 200 with the JSON string "OK"; the page is not stored.
 */
#include "server/html/html_internal_server.h"


#include "common/console_line.h"
#include "core/model/html_webpage.h"

namespace kalvex::server {

const std::vector<Endpoint>& HtmlInternalServer::endpoints() {
  // Built on the first call and then cached.
  if (!endpoints_) {
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "webpage"), bindHandler(this, &HtmlInternalServer::webpage)),
    };
  }
  return *endpoints_;
}

Task<Response> HtmlInternalServer::webpage(Request& request) {
  auto page = record::fromJson<core::HtmlWebpage>(request.json());
  printLine("html logs: ");
  printLine(record::toString(page));
  co_return Response::json(200, "OK");
}

}  // namespace kalvex::server
