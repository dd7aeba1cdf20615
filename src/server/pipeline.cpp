/*
 * Builds the service's middleware list from the options: error, origin guard, CORS, recruitment
 * and request logging, in that order, followed by the connector dispatch slots in their given
 * order. Because logging comes before the dispatch slots, connector requests are logged too, and
 * because the error middleware is outermost it answers failures from all the others.
 */
#include "server/pipeline.h"

#include "server/middleware/cors_middleware.h"
#include "server/middleware/recruitment_middleware.h"
#include "server/middleware/request_logging.h"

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

}  // namespace kalvex::server
