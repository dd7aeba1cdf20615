// The size of a format's content, in bytes and for display.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct ByteDescriptor {
  record::Required<int64_t> value;
  record::Required<std::string> readable;

  static constexpr std::string_view kTypeName = "ByteDescriptor";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&ByteDescriptor::value, "value"),
        record::field(&ByteDescriptor::readable, "readable"),
    };
  }
};

}  // namespace kalvex::core
