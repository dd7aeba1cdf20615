// A desktop notification to show.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct Notification {
  // Only id is a Required field. The three texts are std::optional, so a notification holding
  // nothing but an id is representable.
  record::Required<int64_t> id;
  std::optional<std::string> title;
  std::optional<std::string> message;
  std::optional<std::string> payload;

  static constexpr std::string_view kTypeName = "Notification";
  // Every key equals its member name, so no field needs a second spelling.
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Notification::id, "id"),
        record::field(&Notification::title, "title"),
        record::field(&Notification::message, "message"),
        record::field(&Notification::payload, "payload"),
    };
  }
};

}  // namespace kalvex::core
