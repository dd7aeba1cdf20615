// Declares an enumeration and its wire table from one member list, so that namespaces whose
// enumerations share members (core, connector, analytics) spell each list once.
//
//   #define KALVEX_ROLE_MEMBERS(X) X(ORIGINAL, "ORIGINAL") X(ADDITIONAL, "ADDITIONAL")
//   namespace kalvex::connector { KALVEX_DECLARE_ENUM(Role, KALVEX_ROLE_MEMBERS) }
//
// gives `enum class Role`, `kRoleTable` (type name "Role", identifiers as spelled) and
// `enumTable(Role)`, with the member order checked at compile time.
// KALVEX_DECLARE_ONE_MEMBER_ENUM(Name, identifier, wire) does the same for a single member, in
// the shape an X-macro list of one-member enumerations can expand.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/record/enum_table.h"

namespace kalvex::record {

template <class E, size_t N>
constexpr EnumTable<E, N> makeEnumTable(std::string_view typeName, const EnumEntry<E> (&list)[N]) {
  EnumTable<E, N> table{typeName, {}};
  for (size_t i = 0; i < N; ++i) table.entries[i] = list[i];
  return table;
}

}  // namespace kalvex::record

#define KALVEX_ENUM_ID_(identifier, wire) identifier,
#define KALVEX_ENUM_ENTRY_(identifier, wire) {Self::identifier, wire, #identifier},

#define KALVEX_DECLARE_ENUM(Name, MEMBERS)                                                   \
  enum class Name { MEMBERS(KALVEX_ENUM_ID_) };                                              \
  struct Name##Entries_ {                                                                    \
    using Self = Name;                                                                       \
    static constexpr ::kalvex::record::EnumEntry<Name> kList[] = {MEMBERS(KALVEX_ENUM_ENTRY_)}; \
  };                                                                                         \
  inline constexpr auto k##Name##Table =                                                     \
      ::kalvex::record::makeEnumTable(#Name, Name##Entries_::kList);                         \
  constexpr const auto& enumTable(Name) { return k##Name##Table; }                           \
  KALVEX_CHECK_ENUM_ORDER(k##Name##Table);

#define KALVEX_DECLARE_ONE_MEMBER_ENUM(Name, identifier, wire)                               \
  enum class Name { identifier };                                                            \
  inline constexpr ::kalvex::record::EnumTable<Name, 1> k##Name##Table{                      \
      #Name, {{{Name::identifier, wire, #identifier}}}};                                     \
  constexpr const auto& enumTable(Name) { return k##Name##Table; }
