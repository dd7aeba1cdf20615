// Small readers shared by the label tests: JSON bodies and stored times.
#pragma once

#include <cstdint>
#include <string>

#include "common/json.h"
#include "core/model/grouped_timestamp.h"
#include "server/labels/labels_service.h"

namespace kalvex::server::testing {

// A failure's message as the handlers send it: a JSON text.
inline std::string quoted(const std::string& message) { return "\"" + message + "\""; }

inline int64_t microsOf(const Json& timestamp) { return DateTime::parseIso(timestamp["value"].get<std::string>()).micros; }
inline int64_t microsOf(const core::GroupedTimestamp& timestamp) { return timestamp.value->micros; }

// When the asset and its format were last marked updated, as stored.
inline int64_t assetUpdated(LabelsService& s, const std::string& asset) {
  return s.onLoop([&](LabelsService::Facades& f, database::Database&) { return microsOf(*f.asset.snapshot(asset).updated); });
}
inline int64_t formatUpdated(LabelsService& s, const std::string& format) {
  return s.onLoop([&](LabelsService::Facades& f, database::Database&) { return microsOf(*f.format.snapshot(format).updated); });
}

// The seeded time of every asset and format, until something touches them.
inline constexpr int64_t kSeededUpdate = 1614729600LL * 1000000LL;

// Sets the asset's and its format's stored update time back to the seeded one: stored times
// keep whole seconds, so a touch shows only against an older time.
inline void untouch(LabelsService& s, const std::string& asset) {
  s.onLoop([&](LabelsService::Facades& f, database::Database&) {
    const core::GroupedTimestamp seeded{.value = DateTime::fromMicros(kSeededUpdate, false)};
    core::Asset a = f.asset.snapshot(asset);
    a.updated = seeded;
    f.asset.update(a);
    core::Format format = f.format.snapshot(LabelsService::formatOf(asset));
    format.updated = seeded;
    f.format.update(format);
    return 0;
  });
}

// A label's own fields, without the asset and format it carries (their times move on touch).
inline Json own(Json label) {
  label.erase("asset");
  label.erase("format");
  return label;
}

}  // namespace kalvex::server::testing
