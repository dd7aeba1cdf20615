// Enumerations: an enum class plus one constexpr table of {member, wire string, identifier}.
//
// Declare next to the enum, in its namespace, so that lookup finds it:
//
//   enum class Role { ORIGINAL, ADDITIONAL };
//   inline constexpr record::EnumTable<Role, 2> kRoleTable{"Role", {{
//       {Role::ORIGINAL, "ORIGINAL", "ORIGINAL"},
//       {Role::ADDITIONAL, "ADDITIONAL", "ADDITIONAL"}}}};
//   constexpr const auto& enumTable(Role) { return kRoleTable; }
//
// Table order is member order: positions are a contract and are checked at compile time
// by KALVEX_CHECK_ENUM_ORDER.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace kalvex::record {

template <class E>
struct EnumEntry {
  E member;
  std::string_view wire;
  std::string_view identifier;
};

template <class E, size_t N>
struct EnumTable {
  std::string_view typeName;
  std::array<EnumEntry<E>, N> entries;

  constexpr size_t size() const { return N; }
  constexpr bool inMemberOrder() const {
    for (size_t i = 0; i < N; ++i) {
      if (static_cast<size_t>(entries[i].member) != i) return false;
    }
    return true;
  }
};

template <class E>
concept Enumeration = std::is_enum_v<E> && requires(E e) { enumTable(e); };

template <Enumeration E>
constexpr const auto& tableOf() {
  return enumTable(E{});
}

// Position of a member in its table (counted from 0).
template <Enumeration E>
constexpr size_t position(E e) {
  return static_cast<size_t>(e);
}

template <Enumeration E>
constexpr std::string_view wireOf(E e) {
  return tableOf<E>().entries[position(e)].wire;
}

template <Enumeration E>
constexpr std::string_view identifierOf(E e) {
  return tableOf<E>().entries[position(e)].identifier;
}

template <Enumeration E>
constexpr std::string_view enumTypeName() {
  return tableOf<E>().typeName;
}

// Exact, case-sensitive lookup: nothing is trimmed or folded.
template <Enumeration E>
constexpr std::optional<E> fromWire(std::string_view wire) {
  for (const auto& entry : tableOf<E>().entries) {
    if (entry.wire == wire) return entry.member;
  }
  return std::nullopt;
}

// Any JSON value: null, a non-string and an unknown string give no member.
template <Enumeration E>
std::optional<E> enumFromJson(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return fromWire<E>(value.get_ref<const std::string&>());
}

// "Role.ORIGINAL"
template <Enumeration E>
std::string enumText(E e) {
  std::string out(enumTypeName<E>());
  out += '.';
  out += identifierOf(e);
  return out;
}

// The member of another enumeration with the same wire string, if it has one.
template <Enumeration To, Enumeration From>
constexpr std::optional<To> convertByWire(From member) {
  return fromWire<To>(wireOf(member));
}

// Every member, in table order.
template <Enumeration E>
std::vector<E> allMembers() {
  std::vector<E> out;
  for (const auto& entry : tableOf<E>().entries) out.push_back(entry.member);
  return out;
}

}  // namespace kalvex::record

#define KALVEX_CHECK_ENUM_ORDER(table) \
  static_assert((table).inMemberOrder(), #table " must list members in declaration order")
