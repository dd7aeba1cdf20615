// The connection an authorization request signs in with.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Lists the two connections a sign-in request can name, and the table below binds each one to its
// text form.
enum class SeededPKCEConnectionEnum { googleOauth2, facebook };

// googleOauth2 is written "google-oauth2", with a dash; the third column repeats the enumerator's
// own name.
inline constexpr record::EnumTable<SeededPKCEConnectionEnum, 2> kSeededPKCEConnectionEnumTable{
    "SeededPKCEConnectionEnum",
    {{
        {SeededPKCEConnectionEnum::googleOauth2, "google-oauth2", "googleOauth2"},
        {SeededPKCEConnectionEnum::facebook, "facebook", "facebook"},
    }}};
constexpr const auto& enumTable(SeededPKCEConnectionEnum) {
  return kSeededPKCEConnectionEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kSeededPKCEConnectionEnumTable);

}  // namespace kalvex::core
