// How the provider returns the authorization result.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Lists four ways the provider can hand back the authorization result, and the table below ties
// each one to a text form.
enum class SeededPKCEResponseModeEnum { formPost, webMessage, fragment, query };

// Two-word modes take an underscore in the first string, so formPost becomes "form_post". The last
// column keeps the enumerator name unchanged.
inline constexpr record::EnumTable<SeededPKCEResponseModeEnum, 4> kSeededPKCEResponseModeEnumTable{
    "SeededPKCEResponseModeEnum",
    {{
        {SeededPKCEResponseModeEnum::formPost, "form_post", "formPost"},
        {SeededPKCEResponseModeEnum::webMessage, "web_message", "webMessage"},
        {SeededPKCEResponseModeEnum::fragment, "fragment", "fragment"},
        {SeededPKCEResponseModeEnum::query, "query", "query"},
    }}};
constexpr const auto& enumTable(SeededPKCEResponseModeEnum) {
  return kSeededPKCEResponseModeEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kSeededPKCEResponseModeEnumTable);

}  // namespace kalvex::core
