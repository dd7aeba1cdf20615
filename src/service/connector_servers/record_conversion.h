// Records cross between the core, connector and analytics namespaces only through their JSON
// form: the receiving record reads what the sending one writes.
#pragma once

#include <optional>

#include "common/record/record.h"
#include "core/model/user_profile.h"
#include "connector/model/user_profile.h"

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

}  // namespace kalvex::service
