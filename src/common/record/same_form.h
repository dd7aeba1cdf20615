// The text that one record type writes after reading a text that another wrote, made from that
// text without reading it into records, for two types of the same form: the same keys in the
// same order with the same presence, values of the same kinds, nested records alike, every
// enumeration text of the first known to the second, and no reading rule of the second's own.
// Such a text reads and is written again as itself, but for its maps: a map the first left out
// is read as an empty one and written "{}". Whether two types are of the same form is worked
// out at compile time, so a caller may pass one namespace's text on as the other's.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/record/record.h"

namespace kalvex::record {

namespace same_form {

template <class T> struct MapValue {};
template <class V> struct MapValue<OrderedMap<V>> { using type = V; };

// A field's value type without its presence wrapper and box.
template <class M> struct Bare { using type = M; };
template <class T> struct Bare<Required<T>> : Bare<T> {};
template <class T> struct Bare<std::optional<T>> : Bare<T> {};
template <class T> struct Bare<Box<T>> : Bare<T> {};
template <class M> using BareT = typename Bare<M>::type;

template <class M> constexpr bool isMapField = false;
template <class V> constexpr bool isMapField<std::optional<OrderedMap<V>>> = true;

// The record types already taken (or being taken), so that types which nest each other are
// walked once.
struct Taken {
  std::array<std::pair<std::string_view, std::string_view>, 512> pairs{};
  size_t count = 0;
  // False when the pair was taken before.
  constexpr bool take(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < count; ++i) {
      if (pairs[i].first == a && pairs[i].second == b) return false;
    }
    pairs.at(count++) = {a, b};
    return true;
  }
};

template <class A, class B>
constexpr bool sameValue(Taken& taken);

template <Enumeration A, Enumeration B>
constexpr bool knowsEveryText() {
  for (const auto& entry : tableOf<A>().entries) {
    if (!fromWire<B>(entry.wire)) return false;
  }
  return true;
}

template <class A, class B, size_t... I>
constexpr bool sameFields(Taken& taken, std::index_sequence<I...>) {
  constexpr auto a = A::fields();
  constexpr auto b = B::fields();
  return ((std::get<I>(a).key == std::get<I>(b).key &&
           sameValue<typename std::tuple_element_t<I, decltype(a)>::Member,
                     typename std::tuple_element_t<I, decltype(b)>::Member>(taken)) &&
          ...);
}

template <RecordType A, RecordType B>
constexpr bool sameRecord(Taken& taken) {
  if (!taken.take(A::kTypeName, B::kTypeName)) return true;
  constexpr size_t count = std::tuple_size_v<decltype(A::fields())>;
  if constexpr (count != std::tuple_size_v<decltype(B::fields())> || HasAfterRead<B> || HasInitForRead<B>) {
    return false;
  } else {
    return sameFields<A, B>(taken, std::make_index_sequence<count>{});
  }
}

template <class A, class B>
constexpr bool sameValue(Taken& taken) {
  if constexpr (IsRequired<A>::value && IsRequired<B>::value) {
    return sameValue<typename A::value_type, typename B::value_type>(taken);
  } else if constexpr (IsOptional<A>::value && IsOptional<B>::value) {
    return sameValue<typename A::value_type, typename B::value_type>(taken);
  } else if constexpr (IsVector<A>::value && IsVector<B>::value) {
    return sameValue<typename A::value_type, typename B::value_type>(taken);
  } else if constexpr (IsOrderedMap<A>::value && IsOrderedMap<B>::value) {
    return sameValue<typename MapValue<A>::type, typename MapValue<B>::type>(taken);
  } else if constexpr (IsBox<A>::value || IsBox<B>::value) {
    // A box is written and read as what it holds.
    return sameValue<typename Unboxed<A>::type, typename Unboxed<B>::type>(taken);
  } else if constexpr (RecordType<A> && RecordType<B>) {
    return sameRecord<A, B>(taken);
  } else if constexpr (Enumeration<A> && Enumeration<B>) {
    return knowsEveryText<A, B>();
  } else {
    return std::is_same_v<A, B>;
  }
}

// Whether a value of type M holds, at any depth, a record with a map field.
template <class M>
constexpr bool holdsMaps(Taken& taken);

template <RecordType R, size_t... I>
constexpr bool fieldsHoldMaps(Taken& taken, std::index_sequence<I...>) {
  constexpr auto fields = R::fields();
  using Fields = decltype(fields);
  bool any = false;
  // Every field is walked, so that a type met first inside a cycle is still looked into.
  ((any = (isMapField<typename std::tuple_element_t<I, Fields>::Member> ||
           holdsMaps<typename std::tuple_element_t<I, Fields>::Member>(taken)) ||
          any),
   ...);
  return any;
}

template <class M>
constexpr bool holdsMaps(Taken& taken) {
  using T = BareT<M>;
  if constexpr (IsVector<T>::value) {
    return holdsMaps<typename T::value_type>(taken);
  } else if constexpr (RecordType<T>) {
    if (!taken.take(T::kTypeName, {})) return false;
    return fieldsHoldMaps<T>(taken, std::make_index_sequence<std::tuple_size_v<decltype(T::fields())>>{});
  } else {
    return false;
  }
}

template <class M>
constexpr bool holdsMaps() {
  Taken taken;
  // A type that nests itself is found holding maps through any of its other paths.
  return holdsMaps<M>(taken);
}

// Where the JSON value that starts at `at` ends.
size_t valueEnd(std::string_view text, size_t at);

template <class M>
size_t writeAgain(std::string_view text, size_t at, std::string& out);

template <RecordType R, size_t... I>
constexpr auto fieldTable(std::index_sequence<I...>) {
  constexpr auto fields = R::fields();
  using Fields = decltype(fields);
  struct Table {
    std::array<std::string_view, sizeof...(I)> keys;
    std::array<bool, sizeof...(I)> maps;
    std::array<size_t (*)(std::string_view, size_t, std::string&), sizeof...(I)> values;
  };
  return Table{{std::get<I>(fields).key...},
               {isMapField<typename std::tuple_element_t<I, Fields>::Member>...},
               {&writeAgain<typename std::tuple_element_t<I, Fields>::Member>...}};
}

template <RecordType R>
size_t writeRecordAgain(std::string_view text, size_t at, std::string& out) {
  static constexpr size_t count = std::tuple_size_v<decltype(R::fields())>;
  static constexpr auto table = fieldTable<R>(std::make_index_sequence<count>{});
  size_t next = 0;  // the first field not yet written
  bool wrote = false;
  auto emptyMapsBefore = [&](size_t field) {
    for (; next < field; ++next) {
      if (!table.maps[next]) continue;
      if (wrote) out.push_back(',');
      out.append("\"").append(table.keys[next]).append("\":{}");
      wrote = true;
    }
  };
  out.push_back('{');
  for (++at; at < text.size();) {
    const char c = text[at];
    if (c == '}') {
      emptyMapsBefore(count);
      out.push_back('}');
      return at + 1;
    }
    if (c == ',') {
      ++at;
      continue;
    }
    // A key, without escapes, then its colon: the writer puts nothing between them.
    const size_t keyEnd = text.find('"', at + 1);
    if (c != '"' || keyEnd == std::string_view::npos || keyEnd + 1 >= text.size() || text[keyEnd + 1] != ':') break;
    const std::string_view key = text.substr(at + 1, keyEnd - at - 1);
    size_t field = next;
    while (field < count && table.keys[field] != key) ++field;
    if (field == count) {
      throw std::logic_error("A " + std::string(R::kTypeName) + " text holds the key " + std::string(key) +
                             " out of its place");
    }
    emptyMapsBefore(field);
    if (wrote) out.push_back(',');
    out.append(text.substr(at, keyEnd + 2 - at));
    at = table.values[field](text, keyEnd + 2, out);
    wrote = true;
    next = field + 1;
  }
  throw std::logic_error("A " + std::string(R::kTypeName) + " text is cut short");
}

template <class M>
size_t writeAgain(std::string_view text, size_t at, std::string& out) {
  using T = BareT<M>;
  if constexpr (RecordType<T> && holdsMaps<T>()) {
    if (at < text.size() && text[at] == '{') return writeRecordAgain<T>(text, at, out);
  } else if constexpr (IsVector<T>::value && holdsMaps<T>()) {
    if (at < text.size() && text[at] == '[') {
      out.push_back('[');
      for (++at; at < text.size();) {
        if (text[at] == ']') {
          out.push_back(']');
          return at + 1;
        }
        if (text[at] == ',') {
          out.push_back(',');
          ++at;
          continue;
        }
        at = writeAgain<typename T::value_type>(text, at, out);
      }
      throw std::logic_error("A list's text is cut short");
    }
  }
  const size_t end = valueEnd(text, at);
  out.append(text.substr(at, end - at));
  return end;
}

}  // namespace same_form

// True when every text that `A` writes reads into `B` and is written again by it as itself, but
// for the maps that `A` left out (sameFormText).
template <RecordType A, RecordType B>
constexpr bool sameJsonForm() {
  same_form::Taken taken;
  return same_form::sameRecord<A, B>(taken);
}

// Appends what a record of the same form as `A` (sameJsonForm) writes after reading `text`, the
// compact text of one `A` as its writer makes it.
template <RecordType A>
void appendSameFormText(std::string_view text, std::string& out) {
  if (same_form::writeAgain<A>(text, 0, out) != text.size()) throw std::logic_error("A record's text goes on after it");
}

}  // namespace kalvex::record
