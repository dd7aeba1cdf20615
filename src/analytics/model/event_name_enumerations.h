// The one-member enumerations that name tracked events, one per key of the four
// identifier-description pair sets. A value read by one of these must be a JSON string.
#pragma once

#include "common/api_vocabulary.h"

namespace kalvex::analytics {

KALVEX_ASSET_EVENT_PAIRS(KALVEX_DECLARE_PAIR_ENUM)
KALVEX_FORMAT_EVENT_PAIRS(KALVEX_DECLARE_PAIR_ENUM)
KALVEX_SESSION_EVENT_PAIRS(KALVEX_DECLARE_PAIR_ENUM)
KALVEX_ASSETS_EVENT_PAIRS(KALVEX_DECLARE_PAIR_ENUM)

}  // namespace kalvex::analytics
