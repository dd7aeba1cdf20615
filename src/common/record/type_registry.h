// The type-name codec behind each namespace's LocalApiClient (core, connector, analytics).
//
// A namespace lists its records and enumerations once:
//
//   const TypeNameCodec& codec() {
//     static const TypeNameCodec c{TypeRegistry::of(
//         TypeList<Theme, Font>{},          // records, read by kTypeName
//         TypeList<Role, Ext>{},            // enumerations read from any JSON value
//         TypeList<SomeEventNameEnum>{})};  // enumerations whose value must be a JSON string
//     return c;
//   }
//
// and the codec then writes any value of the namespace to JSON-ready data (serialize) and reads
// JSON back by type name (deserialize, deserializeFromString), with the "List<...>" and
// "Map<String,...>" forms built from those names.
//
// Values read by name are held in std::any: empty for null; std::string for "String", int64_t
// for "int", bool for "bool", double for "double"; the record or enumeration member itself; a
// std::vector<std::any> for a list form and an OrderedMap<std::any> for a map form. An
// enumeration value without a member reads as empty.
//
// Failures: an Exception (deserialization, format or API error) inside serialize or deserialize
// becomes ApiError(500, "Exception during deserialization.") wrapping it, at every nesting level;
// an Error (TypeError, FieldNotSetError) passes unchanged.
#pragma once

#include <any>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/date_time.h"
#include "common/errors.h"
#include "common/json.h"
#include "common/record/record.h"

namespace kalvex::record {

template <class... Ts>
struct TypeList {};

// One list of the types of several lists.
template <class... Lists>
struct ConcatTypeLists;
template <class... A>
struct ConcatTypeLists<TypeList<A...>> {
  using type = TypeList<A...>;
};
template <class... A, class... B, class... Rest>
struct ConcatTypeLists<TypeList<A...>, TypeList<B...>, Rest...> {
  using type = typename ConcatTypeLists<TypeList<A..., B...>, Rest...>::type;
};

// TypeList<Ts...> from <Head, Ts...>: lets a macro list expand to ", T" items after a head.
template <class Head, class... Ts>
struct TypeListTail {
  using type = TypeList<Ts...>;
};

inline constexpr std::string_view kDeserializationFailed = "Exception during deserialization.";
inline constexpr std::string_view kNoSuitableClass =
    "Could not find a suitable class for deserialization";

// The text form of a JSON value as the "String" name reads it: a string unchanged, numbers in
// decimal, lists and maps as record text forms print them ("[a, b]", "{k: v}").
std::string jsonValueText(const Json& value);

class TypeRegistry {
 public:
  using Reader = std::any (*)(const Json&);
  using Writer = Json (*)(const std::any&);

  template <class... Records, class... AnyValueEnums, class... StringEnums>
  static TypeRegistry of(TypeList<Records...>, TypeList<AnyValueEnums...>,
                         TypeList<StringEnums...>) {
    TypeRegistry r;
    r.addPrimitives();
    (r.add(Records::kTypeName, &readRecord<Records>, typeid(Records), &writeRecord<Records>), ...);
    (r.add(enumTypeName<AnyValueEnums>(), &readEnum<AnyValueEnums>, typeid(AnyValueEnums),
           &writeEnum<AnyValueEnums>),
     ...);
    (r.add(enumTypeName<StringEnums>(), &readStringEnum<StringEnums>, typeid(StringEnums),
           &writeEnum<StringEnums>),
     ...);
    return r;
  }

  // The reader of an exact name, or nullptr.
  Reader reader(std::string_view name) const;
  // The writer of a record or enumeration type of this namespace, or nullptr.
  Writer writer(std::type_index type) const;
  template <class T>
  bool knows() const {
    return writer(typeid(T)) != nullptr;
  }
  // Every recognised name, primitives first, then in the order listed.
  const std::vector<std::string>& names() const { return names_; }

 private:
  void addPrimitives();
  void add(std::string_view name, Reader reader, std::type_index type, Writer writer);

  template <RecordType R>
  static std::any readRecord(const Json& j) {
    // fromJson raises the TypeError for a value that is not an object.
    return fromJson<R>(j);
  }
  template <RecordType R>
  static Json writeRecord(const std::any& v) {
    return toJson(std::any_cast<const R&>(v));
  }
  template <Enumeration E>
  static std::any readEnum(const Json& j) {
    if (auto m = enumFromJson<E>(j)) return *m;
    return {};
  }
  template <Enumeration E>
  static std::any readStringEnum(const Json& j) {
    if (!j.is_string()) throwType("a string", j, enumTypeName<E>());
    return readEnum<E>(j);
  }
  template <Enumeration E>
  static Json writeEnum(const std::any& v) {
    return std::string(wireOf(std::any_cast<E>(v)));
  }

  std::unordered_map<std::string, Reader> readers_;
  std::unordered_map<std::type_index, Writer> writers_;
  std::vector<std::string> names_;
};

class TypeNameCodec {
 public:
  explicit TypeNameCodec(TypeRegistry registry) : registry_(std::move(registry)) {}

  const TypeRegistry& registry() const { return registry_; }

  // JSON-ready data of any value: null, strings, numbers, booleans, date-times (UTC ISO-8601),
  // lists, ordered maps, optionals, boxes, std::any, and the records and enumerations of the
  // namespace. A record or enumeration of another namespace gives its text form.
  template <class T>
  Json serialize(const T& value) const {
    return guarded([&] { return write(value); });
  }

  // The value of the named type read from decoded JSON; null gives an empty value.
  std::any deserialize(const Json& value, std::string_view typeName) const;

  // As deserialize, from JSON text. Blanks are removed from the name first. "String" returns the
  // text itself, undecoded. Text that is not JSON raises FormatError, unwrapped.
  std::any deserializeFromString(std::string_view body, std::string_view typeName) const;

 private:
  template <class F>
  static auto guarded(F&& f) -> decltype(f()) {
    try {
      return f();
    } catch (const Exception&) {
      throw ApiError(500, std::string(kDeserializationFailed), std::current_exception());
    }
  }

  Json writeAny(const std::any& value) const;

  template <class T>
  Json write(const T& v) const {
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
      return nullptr;
    } else if constexpr (std::is_same_v<T, Json>) {
      return v;
    } else if constexpr (std::is_same_v<T, std::any>) {
      return writeAny(v);
    } else if constexpr (IsOptional<T>::value) {
      return v ? serialize(*v) : Json(nullptr);
    } else if constexpr (IsBox<T>::value) {
      return serialize(*v);
    } else if constexpr (IsRequired<T>::value) {
      return serialize(v.get());
    } else if constexpr (IsVector<T>::value) {
      Json out = Json::array();
      for (const auto& e : v) out.push_back(serialize(e));
      return out;
    } else if constexpr (IsOrderedMap<T>::value) {
      Json out = Json::object();
      for (const auto& [k, e] : v) out[k] = serialize(e);
      return out;
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return std::string(std::string_view(v));
    } else if constexpr (std::is_same_v<T, bool>) {
      return v;
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<int64_t>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
      return static_cast<double>(v);
    } else if constexpr (std::is_same_v<T, Number>) {
      return ValueCodec<Number>::write(v);
    } else if constexpr (std::is_same_v<T, DateTime>) {
      return v.toIso();
    } else if constexpr (RecordType<T>) {
      return registry_.knows<T>() ? toJson(v) : Json(toString(v));
    } else if constexpr (Enumeration<T>) {
      return registry_.knows<T>() ? Json(std::string(wireOf(v))) : Json(enumText(v));
    } else {
      static_assert(sizeof(T) == 0, "this value has no JSON form");
    }
  }

  TypeRegistry registry_;
};

// The static face of a namespace's codec (its LocalApiClient), by CRTP: `Namespace::codec()`
// returns the codec built once from the namespace's type lists.
template <class Namespace>
class StaticTypeNameCodec {
 public:
  template <class T>
  static Json serialize(const T& value) {
    return Namespace::codec().serialize(value);
  }
  static std::any deserialize(const Json& value, std::string_view typeName) {
    return Namespace::codec().deserialize(value, typeName);
  }
  static std::any deserializeFromString(std::string_view body, std::string_view typeName) {
    return Namespace::codec().deserializeFromString(body, typeName);
  }
  // deserializeFromString for a caller that needs a T: a value of another type, JSON null
  // included, raises TypeError.
  template <class T>
  static T deserializeFromStringAs(std::string_view body, std::string_view typeName) {
    std::any value = deserializeFromString(body, typeName);
    if (auto* typed = std::any_cast<T>(&value)) return std::move(*typed);
    throw TypeError("Expected " + std::string(typeName) + " but the text held " +
                    (value.has_value() ? "another type" : "null"));
  }
};

}  // namespace kalvex::record
