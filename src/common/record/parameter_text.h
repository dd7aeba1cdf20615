// The text of a value as a URL path or query parameter, for the type-name codecs of every
// namespace: null gives no text; a date-time its UTC ISO-8601 text percent-encoded as a URI
// component; a string, number or boolean its ordinary text; an enumeration member its wire
// string; anything else (a record, a list, a map) its JSON text. Failures are not wrapped.
#pragma once

#include <any>
#include <optional>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "common/json.h"
#include "common/record/type_registry.h"

namespace kalvex::record {

// encodeURIComponent: everything but letters, digits and -_.!~*'() is percent-encoded.
std::string percentEncodeComponent(std::string_view text);

// The parameter text of a value already in JSON-ready form (see parameterToString).
std::optional<std::string> parameterTextOf(const Json& value);

template <class T>
std::optional<std::string> parameterToString(const TypeNameCodec& codec, const T& value) {
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return std::nullopt;
  } else if constexpr (IsOptional<T>::value) {
    if (!value) return std::nullopt;
    return parameterToString(codec, *value);
  } else if constexpr (std::is_same_v<T, DateTime>) {
    return percentEncodeComponent(value.toIso());
  } else if constexpr (std::is_same_v<T, std::any>) {
    if (!value.has_value()) return std::nullopt;
    if (auto* date = std::any_cast<DateTime>(&value)) return percentEncodeComponent(date->toIso());
    return parameterTextOf(codec.serialize(value));
  } else {
    return parameterTextOf(codec.serialize(value));
  }
}

}  // namespace kalvex::record
