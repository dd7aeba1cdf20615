// The ordering of the languages the user saves most.
#include <gtest/gtest.h>

#include "server/metrics/metrics_internal_server.h"

namespace kalvex::server {
namespace {

using G = core::ClassificationGenericEnum;
using S = core::ClassificationSpecificEnum;

// Builds a metric whose identifiers are "f0" to "f{count-1}", so the count sets how many
// identifiers it has.
core::FormatMetric metric(G generic, S specific, size_t count) {
  std::vector<std::string> ids;
  for (size_t i = 0; i < count; ++i) ids.push_back("f" + std::to_string(i));
  return core::FormatMetric{.generic = generic, .specific = specific, .identifiers = ids};
}

TEST(OrderedLanguages, CodeOnlyLargestFirst) {
  struct Case {
    std::vector<core::FormatMetric> metrics;
    std::vector<std::string> ordered;
  };
  // Empty gives empty; CODE metrics come by identifier count, largest first (ts 9, js 5, py 2);
  // TEXT and IMAGE drop out even when larger; a CODE metric with zero identifiers is still listed,
  // last.
  const std::vector<Case> cases{
      {{}, {}},
      {{metric(G::CODE, S::js, 5), metric(G::CODE, S::py, 2), metric(G::CODE, S::ts, 9)}, {"ts", "js", "py"}},
      {{metric(G::TEXT, S::txt, 50), metric(G::IMAGE, S::png, 40), metric(G::CODE, S::go, 1)}, {"go"}},
      {{metric(G::CODE, S::rs, 0), metric(G::CODE, S::c, 3)}, {"c", "rs"}},
  };
  for (const auto& c : cases) EXPECT_EQ(MetricsInternalServer::orderedLanguages(c.metrics), c.ordered);
}

}  // namespace
}  // namespace kalvex::server
