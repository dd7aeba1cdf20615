// The masked form of a record, for callers that may not see its secrets.
#pragma once

#include <string>
#include <type_traits>

#include "common/record/record.h"

namespace kalvex::record {

// Every secret field (kSecret) replaced by kSecretMask, in nested records too: the form of a
// record shown to a caller that may not see its secrets.
template <RecordType R>
void maskSecrets(R& r);

template <class T>
void maskValue(T& v, bool secret) {
  if constexpr (RecordType<T>) {
    maskSecrets(v);
  } else if constexpr (IsBox<T>::value) {
    maskValue(*v, secret);
  } else if constexpr (IsVector<T>::value) {
    for (auto& e : v) maskValue(e, secret);
  } else if constexpr (IsOptional<T>::value) {
    if (v) maskValue(*v, secret);
  } else if constexpr (IsRequired<T>::value) {
    if (v.isSet()) maskValue(v.get(), secret);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (secret) v = std::string(kSecretMask);
  }
}

template <RecordType R>
void maskSecrets(R& r) {
  forEachField<R>([&](const auto& f) { maskValue(r.*(f.member), (f.flags & kSecret) != 0); });
}

}  // namespace kalvex::record
