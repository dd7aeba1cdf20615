// The broad kind of some content.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Rows of the table below list the members in this declaration order, so a new member needs a row
// in the matching place.
enum class ClassificationGenericEnum { CODE, TEXT, IMAGE, VIDEO, FILE, ONBOARDING };

// The size argument 6 must equal the row count. Each row gives the same text in both of its string
// slots.
inline constexpr record::EnumTable<ClassificationGenericEnum, 6> kClassificationGenericEnumTable{
    "ClassificationGenericEnum",
    {{
        {ClassificationGenericEnum::CODE, "CODE", "CODE"},
        {ClassificationGenericEnum::TEXT, "TEXT", "TEXT"},
        {ClassificationGenericEnum::IMAGE, "IMAGE", "IMAGE"},
        {ClassificationGenericEnum::VIDEO, "VIDEO", "VIDEO"},
        {ClassificationGenericEnum::FILE, "FILE", "FILE"},
        {ClassificationGenericEnum::ONBOARDING, "ONBOARDING", "ONBOARDING"},
    }}};
// The unnamed parameter only selects this overload by type, which lets generic code find the table
// through argument-dependent lookup in kalvex::core.
constexpr const auto& enumTable(ClassificationGenericEnum) {
  return kClassificationGenericEnumTable;
}
// This check names the table, so it has to come after the table's definition.
KALVEX_CHECK_ENUM_ORDER(kClassificationGenericEnumTable);

}  // namespace kalvex::core
