// How often users save a snippet of each language label, from public usage figures: the share of
// developers who use the language in a yearly developer survey (per cent of respondents; the
// shares overlap, so they are weights, not a distribution). The trainer moves the language
// decision towards it and the held-out evaluation weighs each label's accuracy by it (README.md
// says where each value comes from).
#pragma once

#include <array>
#include <cmath>
#include <numeric>
#include <string_view>

#include "ml/models/language_labels.h"

namespace model_training {

struct LabelShare {
  std::string_view label;
  double percent;
};

// In the order of the language labels (checked below).
inline constexpr std::array<LabelShare, 30> kLanguageUsage{{
    {"bat", 5.0},      // not in the survey: Windows command scripts, below PowerShell that replaces them
    {"c", 20.0},
    {"cc", 27.0},      // C#
    {"cpp", 23.0},
    {"css", 53.0},     // the survey counts HTML/CSS as one: the same developers write both
    {"coffee", 0.5},   // "well under 1%"
    {"dart", 6.0},
    {"erl", 1.0},
    {"go", 13.0},
    {"html", 53.0},
    {"hs", 2.0},
    {"java", 30.0},
    {"js", 62.0},
    {"lua", 6.0},
    {"md", 10.0},      // not in the survey: see README.md
    {"matlab", 4.0},
    {"m", 2.0},        // Objective-C
    {"php", 18.0},
    {"pl", 2.5},
    {"ps1", 14.0},
    {"py", 51.0},
    {"r", 4.0},
    {"rb", 5.0},
    {"rs", 13.0},
    {"sql", 51.0},
    {"scala", 3.0},
    {"sh", 34.0},      // Bash/Shell
    {"swift", 5.0},
    {"tex", 3.0},      // not in the survey: see README.md
    {"ts", 38.0},
}};

constexpr bool usageFollowsLabels() {
  for (std::size_t i = 0; i < kLanguageUsage.size(); ++i) {
    if (kLanguageUsage[i].label != kalvex::ml::kLanguageLabels[i]) return false;
  }
  return true;
}
static_assert(usageFollowsLabels(), "kLanguageUsage must list the language labels in output order");

// The prior: the usage shares scaled to add up to one.
inline std::array<double, 30> languagePrior() {
  double total = 0;
  for (const auto& share : kLanguageUsage) total += share.percent;
  std::array<double, 30> prior{};
  for (std::size_t i = 0; i < prior.size(); ++i) prior[i] = kLanguageUsage[i].percent / total;
  return prior;
}

// The prior's logarithm less its mean: what a model trained on balanced labels adds to its logits
// to answer under the prior (scaled by how far the decision is moved towards it).
inline std::array<double, 30> centredLogPrior() {
  auto prior = languagePrior();
  std::array<double, 30> logs{};
  double mean = 0;
  for (std::size_t i = 0; i < logs.size(); ++i) mean += (logs[i] = std::log(prior[i])) / static_cast<double>(logs.size());
  for (auto& v : logs) v -= mean;
  return logs;
}

}  // namespace model_training
