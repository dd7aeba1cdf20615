/*
 * Builds one shared middleware on first call that sets the fixed recruitment header on every
 * answer passed through it, leaving requests and errors alone.
 */
#include "server/middleware/recruitment_middleware.h"

namespace kalvex::server {

const Middleware& recruitment() {
  static const Middleware middleware = createMiddleware({
      .onRequest = nullptr,
      .onAnswer = [](Response answer) {
        answer.setHeader(kRecruitmentHeader, kRecruitmentText);
        return answer;
      },
      .onError = nullptr,
  });
  return middleware;
}

}  // namespace kalvex::server
