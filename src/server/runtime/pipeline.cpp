/*
 * Assembles the service's middleware list and its origin policy. serviceMiddlewares puts the fixed
 * middlewares first and appends the caller's dispatch slots in their given order.
 * serviceOriginPolicy derives the allowed origins from the web application's address and widens
 * them only on the sign-in form-post route.
 */
#include "server/runtime/pipeline.h"

#include "server/middleware/cors_middleware.h"
#include "server/middleware/recruitment_middleware.h"
#include "server/middleware/request_logging.h"
#include "server/pkce/pkce_internal_server.h"

namespace kalvex::server {

std::vector<Middleware> serviceMiddlewares(PipelineOptions options) {
  std::vector<Middleware> list{
      errorMiddleware(std::move(options.captureFailure)),
      originGuard(std::move(options.origins)),
      cors(),
      recruitment(),
      requestLogging(),
  };
  for (auto& m : options.dispatch) list.push_back(std::move(m));
  return list;
}

std::string originOf(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const size_t end = url.find_first_of("/?#", scheme + 3);
  return std::string(url.substr(0, end));
}

OriginPolicy serviceOriginPolicy(const std::string& webApp, const std::optional<std::string>& identityProvider,
                                 std::vector<std::string> extraOrigins, PKCEInternalServer* signIn) {
  extraOrigins.push_back(originOf(webApp));
  OriginPolicy policy(std::move(extraOrigins));
  std::vector<std::string> formPost{"null"};
  if (identityProvider) formPost.push_back(originOf(*identityProvider));
  const std::string formPath(routeOf(PKCEInternalServer::routes, "response_code"));
  policy.allowOnPath(formPath, formPost);
  if (signIn) policy.answerRefusalOn(formPath, [signIn](Request& request) { return signIn->refusedFormPost(request); });
  return policy;
}

}  // namespace kalvex::server
