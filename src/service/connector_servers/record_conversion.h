// Records cross between the core, connector and analytics namespaces only through their JSON
// form: the receiving record reads what the sending one writes.
#pragma once

#include <optional>

#include "common/record/record.h"
#include "connector/model/application.h"
#include "connector/model/suggestion_records.h"
#include "connector/model/user_profile.h"
#include "core/model/seed.h"
#include "core/model/user_profile.h"

namespace kalvex::service {

template <class To, class From>
To convertRecord(const From& from) {
  return record::fromJson<To>(record::toJson(from));
}

// The signed-in user in connector form, or none.
inline std::optional<connector::UserProfile> connectorUser(const std::optional<core::UserProfile>& user) {
  if (!user) return std::nullopt;
  return convertRecord<connector::UserProfile>(*user);
}

// The core seed that saves what a plug-in sent, for this connector's application.
inline core::Seed seedOf(const connector::SeededConnectorAsset& asset, const connector::Application& application) {
  Json seeded{{"application", record::toJson(application)}, {"format", record::toJson(asset.format.get())}};
  if (asset.metadata) seeded["metadata"] = record::toJson(*asset.metadata);
  return record::fromJson<core::Seed>(Json{{"asset", std::move(seeded)}, {"type", "SEEDED_ASSET"}});
}

}  // namespace kalvex::service
