// The bounds of InputLimits for labels that one request adds to an asset, checked before
// anything is stored.
#pragma once

#include <vector>

#include "server/runtime/input_limits.h"

namespace kalvex::server::labels {

// The labels of one kind seeded with a new asset: each within the label's own bounds, and the
// asset within its count. Raises RequestRefused (400).
template <class Label, class T>
void requireWithinBounds(const std::vector<T>& added) {
  requireCountAtMost(Label::kPlural, added.size(), Label::maxPerAsset());
  for (const auto& one : added) Label::requireWithinBounds(one);
}

}  // namespace kalvex::server::labels
