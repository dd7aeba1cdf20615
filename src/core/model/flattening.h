// A record's flattened form, where another record embeds it: the records it refers to are kept
// as their identifiers. Written once here, beside the types, for every place that embeds one.
#pragma once

#include "core/model/analysis.h"
#include "core/model/flattened_analysis.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_preview.h"
#include "core/model/format.h"
#include "core/model/preview.h"

namespace kalvex::core {

FlattenedPreview flattened(const Preview& preview);
FlattenedAnalysis flattened(const Analysis& analysis);
// Every field but the format's tags and websites, which list the format again.
FlattenedFormat flattened(const Format& format);

}  // namespace kalvex::core
