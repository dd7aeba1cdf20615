// The summary of a format that a tracked event carries.
#pragma once

#include "core/model/classification.h"
#include "core/model/core_record.h"
#include "core/model/ext.h"
#include "core/model/role.h"

namespace kalvex::core {

// None of the seven Required members has a default here, unlike the defaulted Required members of
// TrackedKeyboardEvent or Websites.
struct TrackedFormat {
  record::Required<std::string> id;
  record::Required<Classification> classification;
  record::Required<Role> role;
  record::Required<Ext> ext;
  record::Required<std::string> asset;
  record::Required<bool> fragment;
  record::Required<bool> file;

  static constexpr std::string_view kTypeName = "TrackedFormat";
  // Lists the seven members in declaration order, each with one string that serves as both key and
  // name, with no separate snake_case form.
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedFormat::id, "id"),
        record::field(&TrackedFormat::classification, "classification"),
        record::field(&TrackedFormat::role, "role"),
        record::field(&TrackedFormat::ext, "ext"),
        record::field(&TrackedFormat::asset, "asset"),
        record::field(&TrackedFormat::fragment, "fragment"),
        record::field(&TrackedFormat::file, "file"),
    };
  }
};

}  // namespace kalvex::core
