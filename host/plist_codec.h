// One mechanism maps every launch-agent record to and from a property-list dictionary: each
// record declares a table of fields (member, key, required or not), and the codecs below read and
// write each member type. Absent optional fields write nothing; a value of the wrong type fails
// the whole decode with the path of the key that holds it.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "host/clamped.h"
#include "host/property_list.h"

namespace kalvex::host {

// One row of a record's field table: a member pointer, its launchd key, and whether decoding must
// find it.
template <class Record, class Member>
struct PlistField {
  Member Record::*member;
  const char* key;
  bool required = false;
};

template <class Record, class Member>
constexpr PlistField<Record, Member> requiredKey(Member Record::*member, const char* key) {
  return {member, key, true};
}
template <class Record, class Member>
constexpr PlistField<Record, Member> optionalKey(Member Record::*member, const char* key) {
  return {member, key, false};
}

// Enumerations stored as one plain value: specialise with a table of {member, form}.
template <class E>
struct PlistEnum;

// Walks the table linearly and returns the first member whose form equals `form`. The form is a
// string_view for names and an int64_t for numbered enums.
template <class E>
std::optional<E> enumFromForm(const auto& form) {
  for (const auto& [member, f] : PlistEnum<E>::forms)
    if (f == form) return member;
  return std::nullopt;
}
// A member missing from the table gives an empty form: an empty string_view, or 0 for numbered
// enums.
template <class E>
auto enumForm(E member) {
  for (const auto& [m, f] : PlistEnum<E>::forms)
    if (m == member) return f;
  return decltype(PlistEnum<E>::forms[0].second){};
}

// Any type with a static plistFields() is encoded as a dictionary through its field table.
template <class R>
concept PlistRecord = requires { R::plistFields(); };

namespace plist_codec {

// The message reads, for example, "\"Label\" must be a string, not " followed by the node's type
// name.
[[noreturn]] inline void wrongType(const std::string& path, const char* expected, plist_t node) {
  throw PropertyListError("\"" + path + "\" must be " + expected + ", not " + plistTypeName(node) + ".");
}
inline void expect(plist_t node, plist_type type, const std::string& path, const char* expected) {
  if (plist_get_node_type(node) != type) wrongType(path, expected, node);
}

template <class T>
struct Codec;

template <>
struct Codec<std::string> {
  static plist_t encode(const std::string& v) { return plist_new_string(v.c_str()); }
  // The string libplist returns is copied, then freed here. A null result decodes as "".
  static std::string decode(plist_t node, const std::string& path) {
    expect(node, PLIST_STRING, path, "a string");
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::string value = text ? text : "";
    std::free(text);
    return value;
  }
};

template <>
struct Codec<bool> {
  static plist_t encode(bool v) { return plist_new_bool(v ? 1 : 0); }
  static bool decode(plist_t node, const std::string& path) {
    expect(node, PLIST_BOOLEAN, path, "a boolean");
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
  }
};

// libplist keeps every integer as 64 bits; signed values travel in two's complement.
template <>
struct Codec<int64_t> {
  // A negative value round-trips: -5 is written as 18446744073709551611 and cast back to -5 on
  // reading.
  static plist_t encode(int64_t v) { return plist_new_uint(static_cast<uint64_t>(v)); }
  static int64_t decode(plist_t node, const std::string& path) {
    expect(node, PLIST_UINT, path, "an integer");
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return static_cast<int64_t>(value);
  }
};

template <int64_t Lo, int64_t Hi>
struct Codec<Clamped<Lo, Hi>> {
  static plist_t encode(const Clamped<Lo, Hi>& v) { return Codec<int64_t>::encode(*v); }
  // Stored as read: only assignments clamp.
  static Clamped<Lo, Hi> decode(plist_t node, const std::string& path) {
    return Clamped<Lo, Hi>::unclamped(Codec<int64_t>::decode(node, path));
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static plist_t encode(const std::vector<T>& list) {
    plist_t array = plist_new_array();
    for (const T& v : list) plist_array_append_item(array, Codec<T>::encode(v));
    return array;
  }
  // Element paths look like "ProgramArguments[2]", and the first bad element fails the whole
  // decode.
  static std::vector<T> decode(plist_t node, const std::string& path) {
    expect(node, PLIST_ARRAY, path, "an array");
    std::vector<T> list;
    const uint32_t size = plist_array_get_size(node);
    for (uint32_t i = 0; i < size; ++i)
      list.push_back(Codec<T>::decode(plist_array_get_item(node, i), path + "[" + std::to_string(i) + "]"));
    return list;
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static plist_t encode(const std::map<std::string, T>& map) {
    plist_t dict = plist_new_dict();
    for (const auto& [key, v] : map) plist_dict_set_item(dict, key.c_str(), Codec<T>::encode(v));
    return dict;
  }
  // Entry paths look like "EnvironmentVariables.PATH".
  static std::map<std::string, T> decode(plist_t node, const std::string& path) {
    expect(node, PLIST_DICT, path, "a dictionary");
    std::map<std::string, T> map;
    forEachEntry(node, [&](const std::string& key, plist_t value) {
      map.emplace(key, Codec<T>::decode(value, path + "." + key));
    });
    return map;
  }
};

// Numbered enums (month, weekday) are stored as integers and named ones (process type) as strings.
// A month of 13 fails with "\"StartCalendarInterval.Month\" holds 13, which names no month (1 to
// 12)."
template <class E>
  requires std::is_enum_v<E>
struct Codec<E> {
  using Form = std::remove_cvref_t<decltype(PlistEnum<E>::forms[0].second)>;
  static plist_t encode(E v) {
    if constexpr (std::is_integral_v<Form>) return Codec<int64_t>::encode(enumForm(v));
    else return Codec<std::string>::encode(std::string(enumForm(v)));
  }
  static E decode(plist_t node, const std::string& path) {
    std::optional<E> member;
    std::string shown;
    if constexpr (std::is_integral_v<Form>) {
      const int64_t v = Codec<int64_t>::decode(node, path);
      member = enumFromForm<E>(v);
      shown = std::to_string(v);
    } else {
      shown = Codec<std::string>::decode(node, path);
      member = enumFromForm<E>(std::string_view(shown));
    }
    if (!member) throw PropertyListError("\"" + path + "\" holds " + shown + ", which names no " + PlistEnum<E>::name + ".");
    return *member;
  }
};

// Declared ahead because the shared_ptr codec below calls them, and records nest inside records.
template <PlistRecord R>
plist_t encodeRecord(const R& record);
template <PlistRecord R>
R decodeRecord(plist_t node, const std::string& path);

template <PlistRecord R>
struct Codec<std::shared_ptr<R>> {
  static plist_t encode(const std::shared_ptr<R>& v) { return encodeRecord(*v); }
  static std::shared_ptr<R> decode(plist_t node, const std::string& path) {
    // Each decode makes a new object, so decoded agents share no nested records.
    return std::make_shared<R>(decodeRecord<R>(node, path));
  }
};

// Plain members are always written, optionals only when set, and Clamped only when it holds a
// value. Value is the type whose codec is used: for Clamped it is Clamped itself, so its own codec
// runs.
template <class M>
struct Presence {
  static bool present(const M&) { return true; }
  static const M& value(const M& m) { return m; }
  using Value = M;
};
template <class T>
struct Presence<std::optional<T>> {
  static bool present(const std::optional<T>& m) { return m.has_value(); }
  static const T& value(const std::optional<T>& m) { return *m; }
  using Value = T;
};
template <int64_t Lo, int64_t Hi>
struct Presence<Clamped<Lo, Hi>> {
  static bool present(const Clamped<Lo, Hi>& m) { return m.has_value(); }
  static const Clamped<Lo, Hi>& value(const Clamped<Lo, Hi>& m) { return m; }
  using Value = Clamped<Lo, Hi>;
};

// The root path is empty, so top-level keys appear bare ("Label") and nested ones dotted
// ("StartCalendarInterval.Month").
inline std::string childPath(const std::string& path, const char* key) {
  return path.empty() ? std::string(key) : path + "." + key;
}

template <PlistRecord R>
plist_t encodeRecord(const R& record) {
  plist_t dict = plist_new_dict();
  // The fold runs one lambda per table entry, in table order. A return inside a lambda skips only
  // that field.
  std::apply(
      [&](const auto&... field) {
        (
            [&] {
              using M = std::remove_cvref_t<decltype(record.*(field.member))>;
              const M& member = record.*(field.member);
              if (!Presence<M>::present(member)) return;
              using V = typename Presence<M>::Value;
              plist_dict_set_item(dict, field.key, Codec<V>::encode(Presence<M>::value(member)));
            }(),
            ...);
      },
      R::plistFields());
  return dict;
}

template <PlistRecord R>
R decodeRecord(plist_t node, const std::string& path) {
  // An empty path marks the root, which the message then calls "the property list".
  if (plist_get_node_type(node) != PLIST_DICT) {
    wrongType(path.empty() ? std::string("the property list") : path, "a dictionary", node);
  }
  // Starts default-constructed, so an absent optional key leaves the member's default in place.
  R record;
  std::apply(
      [&](const auto&... field) {
        (
            [&] {
              using M = std::remove_cvref_t<decltype(record.*(field.member))>;
              const std::string at = childPath(path, field.key);
              plist_t item = plist_dict_get_item(node, field.key);
              if (!item) {
                // A missing required key fails the whole decode. A missing optional key skips only
                // this field.
                if (field.required) throw PropertyListError("\"" + at + "\" is missing.");
                return;
              }
              // M(...) wraps the decoded value into the member's type, for example an optional.
              record.*(field.member) = M(Codec<typename Presence<M>::Value>::decode(item, at));
            }(),
            ...);
      },
      R::plistFields());
  return record;
}

}  // namespace plist_codec

// Whether `key` is one of the record's keys (exact, case-sensitive).
template <PlistRecord R>
bool isPlistKey(std::string_view key) {
  // Compares exactly against every key in the table and is true on any match.
  return std::apply([&](const auto&... field) { return ((key == field.key) || ...); }, R::plistFields());
}

// The record as one XML property-list document, and back.
template <PlistRecord R>
std::string toXml(const R& record) {
  PlistNode root(plist_codec::encodeRecord(record));
  return toXmlPropertyList(static_cast<plist_t>(root.get()));
}
template <PlistRecord R>
R fromXml(std::string_view xml) {
  PlistNode root = parseXmlPropertyList(xml);
  // Decoding starts at the root with an empty path, so error paths begin at the top-level key.
  return plist_codec::decodeRecord<R>(static_cast<plist_t>(root.get()), "");
}

}  // namespace kalvex::host
