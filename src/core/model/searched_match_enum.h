// Where a search hit matched.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// SearchedAsset stores one of these members per hit, not a list.
enum class SearchedMatchEnum { TITLE, DESCRIPTION, CONTENT, FUZZY, MULTIPLE, TAGS, WEBSITES };

// Both strings of each row equal the member name. There are seven rows, one per member, in
// declaration order.
inline constexpr record::EnumTable<SearchedMatchEnum, 7> kSearchedMatchEnumTable{
    "SearchedMatchEnum",
    {{
        {SearchedMatchEnum::TITLE, "TITLE", "TITLE"},
        {SearchedMatchEnum::DESCRIPTION, "DESCRIPTION", "DESCRIPTION"},
        {SearchedMatchEnum::CONTENT, "CONTENT", "CONTENT"},
        {SearchedMatchEnum::FUZZY, "FUZZY", "FUZZY"},
        {SearchedMatchEnum::MULTIPLE, "MULTIPLE", "MULTIPLE"},
        {SearchedMatchEnum::TAGS, "TAGS", "TAGS"},
        {SearchedMatchEnum::WEBSITES, "WEBSITES", "WEBSITES"},
    }}};
// The unnamed parameter only selects this overload by type, so generic code reaches the table
// through any SearchedMatchEnum value.
constexpr const auto& enumTable(SearchedMatchEnum) {
  return kSearchedMatchEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kSearchedMatchEnumTable);

}  // namespace kalvex::core
