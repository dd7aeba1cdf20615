// Re-ranking the language distribution against the prior language and the context.
#include <gtest/gtest.h>

#include "ml/ml_errors.h"
#include "ml/models/lang_classifier_contextual_prior.h"
#include "ml/models/language_labels.h"

namespace kalvex::ml {
namespace {

using Labels = std::vector<std::string>;
using Colours = std::vector<std::int64_t>;

// A classifier result with the given values and every other label at `rest`.
core::LanguageClassifierReturnable resultOf(const std::map<std::string, double>& values, double rest = 0.001) {
  // Builds one JSON entry per label in kLanguageLabels: the named labels take their values and
  // every other label takes `rest`. Each case then gives the re-ranking a full label set.
  Json json = Json::object();
  for (auto label : kLanguageLabels) {
    auto found = values.find(std::string(label));
    json[std::string(label)] = found == values.end() ? rest : found->second;
  }
  return {"", record::fromJson<core::LanguageClassifierDistribution>(json)};
}

// One re-ranking case: the inputs to langClassifierContextualPrior, then the expected top five
// labels and the colour of each rank. `name` becomes the generated test's name.
struct PriorCase {
  const char* name;
  std::map<std::string, double> values;
  double rest;
  std::optional<std::string> prior;
  Labels context;
  Labels languages;
  Colours colours;
};

// Parameterised over PriorCase, with INSTANTIATE_TEST_SUITE_P supplying one test per case.
class ContextualPrior : public ::testing::TestWithParam<PriorCase> {};

TEST_P(ContextualPrior, ChoosesAndColours) {
  const auto& c = GetParam();
  // The prior and the context reorder the model's ranking. In context_beats_prior, js from the
  // context moves above the higher-scored py, and py, the prior, follows with colour 2.
  auto out = langClassifierContextualPrior(resultOf(c.values, c.rest), c.prior, c.context);
  // Both lists are compared whole, so all five labels and all five colours must match in order.
  EXPECT_EQ(*out.top5SortedDesc, c.languages);
  EXPECT_EQ(*out.top5Colours, c.colours);
}

// With every other label at 0.001, the rest of the ranking runs in the reverse of the label
// order: ts, tex, swift, ...
INSTANTIATE_TEST_SUITE_P(
    Cases, ContextualPrior,
    ::testing::Values(
        PriorCase{"no_prior_no_context", {{"py", 0.6}, {"js", 0.3}, {"ts", 0.05}}, 0.001, std::nullopt, {},
                  {"py", "js", "ts", "tex", "swift"}, {1, 3, 3, 3, 3}},
        PriorCase{"context_beats_prior", {{"py", 0.40}, {"js", 0.35}, {"ts", 0.10}}, 0.001, "py", {"js"},
                  {"js", "py", "ts", "tex", "swift"}, {1, 2, 3, 3, 3}},
        PriorCase{"prior_in_context_pool", {{"py", 0.40}, {"js", 0.35}, {"ts", 0.10}}, 0.001, "js", {"py", "js"},
                  {"js", "py", "ts", "tex", "swift"}, {1, 1, 3, 3, 3}},
        PriorCase{"unknown_prior_added_as_prior", {{"go", 0.9}}, 0.001, "cs", {},
                  {"go", "cs", "ts", "tex", "swift"}, {1, 2, 3, 3, 3}},
        PriorCase{"all_zero_takes_the_prior", {}, 0.0, "go", {}, {"go", "ts", "tex", "swift", "sh"}, {1, 2, 2, 3, 3}},
        PriorCase{"tie_ranks_later_label_first", {{"c", 0.5}, {"java", 0.5}}, 0.0, std::nullopt, {},
                  {"java", "c", "ts", "tex", "swift"}, {1, 2, 3, 3, 3}},
        PriorCase{"top_three_colours_only_two_languages", {{"py", 0.5}, {"rb", 0.45}, {"pl", 0.44}}, 0.001, std::nullopt,
                  {}, {"py", "rb", "pl", "ts", "tex"}, {1, 2, 3, 3, 3}},
        PriorCase{"context_fillers_before_ranking", {{"py", 0.9}}, 0.001, std::nullopt, {"lua", "md"},
                  {"py", "lua", "md", "ts", "tex"}, {1, 3, 3, 3, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty distribution has no label to rank first, so the re-ranking throws StateError instead of
// returning an empty list.
TEST(ContextualPriorErrors, EmptyDistributionHasNoElement) {
  core::LanguageClassifierReturnable empty{"", core::LanguageClassifierDistribution{}};
  EXPECT_THROW(langClassifierContextualPrior(empty, std::nullopt, {}), StateError);
}

}  // namespace
}  // namespace kalvex::ml
