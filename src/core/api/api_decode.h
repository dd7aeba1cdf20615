// decodeResult: the decode step of every generated operation (declared in api_operation.h).
#pragma once

#include <any>
#include <string>

#include "common/errors.h"
#include "core/model/local_api_client.h"

namespace kalvex::core {

template <class T>
T decodeResult(const std::string& body, std::string_view typeName) {
  std::any value = LocalApiClient::deserializeFromString(decodeText(body), typeName);
  if (auto* typed = std::any_cast<T>(&value)) return std::move(*typed);
  throw TypeError("Expected " + std::string(typeName) + " but the answer held " +
                  (value.has_value() ? "another type" : "null"));
}

}  // namespace kalvex::core
