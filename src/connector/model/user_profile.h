// The signed-in user inside a connector context, and the user's display preferences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/record/record.h"
#include "connector/model/content_records.h"

namespace kalvex::connector {

struct Theme {
  Required<bool> dark;
  static constexpr std::string_view kTypeName = "Theme";
  static constexpr auto fields() { return std::tuple{field(&Theme::dark, "dark")}; }
};

// "size" is an integer: 12.0 is refused with a TypeError.
struct Font {
  Required<int64_t> size;
  static constexpr std::string_view kTypeName = "Font";
  static constexpr auto fields() { return std::tuple{field(&Font::size, "size")}; }
};

struct Aesthetics {
  Required<Theme> theme;
  Required<Font> font;
  static constexpr std::string_view kTypeName = "Aesthetics";
  static constexpr auto fields() {
    return std::tuple{field(&Aesthetics::theme, "theme"), field(&Aesthetics::font, "font")};
  }
};

struct UserProfile {
  std::optional<std::string> picture;
  std::optional<std::string> email;
  std::optional<GroupedTimestamp> created;
  std::optional<GroupedTimestamp> updated;
  std::optional<std::string> username;
  Required<std::string> id;
  std::optional<std::string> name;
  Required<Aesthetics> aesthetics;
  static constexpr std::string_view kTypeName = "UserProfile";
  static constexpr auto fields() {
    return std::tuple{field(&UserProfile::picture, "picture"),
                      field(&UserProfile::email, "email"),
                      field(&UserProfile::created, "created"),
                      field(&UserProfile::updated, "updated"),
                      field(&UserProfile::username, "username"),
                      field(&UserProfile::id, "id"),
                      field(&UserProfile::name, "name"),
                      field(&UserProfile::aesthetics, "aesthetics")};
  }
};

}  // namespace kalvex::connector
