// The generic record mechanism.
//
// A record is a plain struct with a type name and one declarative field table:
//
//   struct Theme {
//     record::Required<bool> dark;
//     static constexpr std::string_view kTypeName = "Theme";
//     static constexpr auto fields() { return std::tuple{record::field(&Theme::dark, "dark")}; }
//   };
//
// The field table (member, JSON key, member name, flags) drives JSON writing and reading,
// equality, hashing, the text form, copies and list reading for every record of every
// namespace. A field's presence class follows from its member type:
//
//   Required<T>                 required: missing or null key is a DeserializationError
//   std::optional<T>            optional: missing or null key leaves it absent
//   std::vector<T>              default-empty list: missing or null is empty; written when not empty
//   Required<std::vector<T>>    required list: written also when empty; skipped in the hash when empty
//   std::optional<OrderedMap<V>> map: missing or null reads as an empty map; written when present
//
// A defaulted field is one of these with a default member initializer. Nested records may be
// held directly or in a Box<T> (needed where record types refer to each other).
//
// A record may also declare `static void afterRead(T&, const Json&)` (runs after a non-null
// read) and `static void initForRead(T&)` (sets the starting values of a record made for
// reading, before the input is looked at) for rules its table cannot express.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/date_time.h"
#include "common/errors.h"
#include "common/json.h"
#include "common/record/box.h"
#include "common/record/enum_table.h"
#include "common/record/number.h"
#include "common/record/required.h"

namespace kalvex::record {

// ---------------------------------------------------------------------------------------------
// Field table

enum FieldFlag : uint32_t {
  kNoFlags = 0,
  // An enumeration value that is not a JSON string is a TypeError, not "no member".
  kStrictEnumString = 1u << 0,
  // A secret (token, code, verifier, key): the text form prints kSecretMask instead of it.
  kSecret = 1u << 1,
};

inline constexpr std::string_view kSecretMask = "********";

template <class R, class M>
struct Field {
  using Record = R;
  using Member = M;
  M R::*member;
  std::string_view key;
  std::string_view name;
  uint32_t flags;
};

// field(&Rec::userId, "user_id", "userId"); the member name defaults to the key.
template <class R, class M>
constexpr Field<R, M> field(M R::*member, std::string_view key, std::string_view name = {},
                            uint32_t flags = kNoFlags) {
  return Field<R, M>{member, key, name.empty() ? key : name, flags};
}

template <class T>
concept RecordType = requires {
  { T::kTypeName } -> std::convertible_to<std::string_view>;
  T::fields();
};

template <RecordType R, class F>
constexpr void forEachField(F&& f) {
  std::apply([&](const auto&... fs) { (f(fs), ...); }, R::fields());
}

// ---------------------------------------------------------------------------------------------
// Type traits

template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsRequired : std::false_type {};
template <class T> struct IsRequired<Required<T>> : std::true_type {};
template <class T> struct IsOrderedMap : std::false_type {};
template <class V> struct IsOrderedMap<OrderedMap<V>> : std::true_type {};
template <class T> struct IsBox : std::false_type {};
template <class T> struct IsBox<Box<T>> : std::true_type {};

template <class T> struct Unboxed { using type = T; };
template <class T> struct Unboxed<Box<T>> { using type = T; };

// Hash helpers (values are compared within one run only, never stored).
inline int64_t fold(int64_t acc, int64_t h) {
  return static_cast<int64_t>(static_cast<uint64_t>(acc) * 31u + static_cast<uint64_t>(h));
}
inline int64_t hashBytes(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return static_cast<int64_t>(h);
}

std::string numberText(const Number& n);

// ---------------------------------------------------------------------------------------------
// Value codecs: how one value (not a field) is written, read, compared, hashed and printed.

template <class T, class Enable = void>
struct ValueCodec;

template <RecordType R> Json toJson(const R& r);
template <RecordType R> R fromJson(const Json& j);
template <RecordType R> bool equals(const R& a, const R& b);
template <RecordType R> int64_t hashOf(const R& r);
template <RecordType R> std::string toString(const R& r);
template <RecordType R> void normalizeCopy(R& r);

inline std::string jsonKindName(const Json& j) { return j.type_name(); }

[[noreturn]] inline void throwType(std::string_view expected, const Json& got,
                                   std::string_view where) {
  throw TypeError("Expected " + std::string(expected) + " but got " + jsonKindName(got) +
                  (where.empty() ? std::string() : " at '" + std::string(where) + "'"));
}

template <>
struct ValueCodec<std::string> {
  static Json write(const std::string& v) { return v; }
  static std::string read(const Json& j, std::string_view where) {
    if (!j.is_string()) throwType("a string", j, where);
    return j.get<std::string>();
  }
  static bool equal(const std::string& a, const std::string& b) { return a == b; }
  static int64_t hash(const std::string& v) { return hashBytes(v); }
  static std::string text(const std::string& v) { return v; }
};

template <>
struct ValueCodec<int64_t> {
  static Json write(int64_t v) { return v; }
  static int64_t read(const Json& j, std::string_view where) {
    if (j.is_number_unsigned()) {
      auto u = j.get<uint64_t>();
      if (u > static_cast<uint64_t>(INT64_MAX)) throw FormatError("Integer out of range");
      return static_cast<int64_t>(u);
    }
    if (!j.is_number_integer()) throwType("an integer", j, where);
    return j.get<int64_t>();
  }
  static bool equal(int64_t a, int64_t b) { return a == b; }
  static int64_t hash(int64_t v) { return v; }
  static std::string text(int64_t v) { return std::to_string(v); }
};

template <>
struct ValueCodec<Number> {
  static Json write(const Number& v) {
    if (v.isInteger()) return v.asInteger();
    return v.asDouble();
  }
  static Number read(const Json& j, std::string_view where) {
    if (j.is_number_unsigned()) {
      auto u = j.get<uint64_t>();
      if (u > static_cast<uint64_t>(INT64_MAX)) return Number(static_cast<double>(u));
      return Number(static_cast<int64_t>(u));
    }
    if (j.is_number_integer()) return Number(j.get<int64_t>());
    if (j.is_number_float()) return Number(j.get<double>());
    throwType("a number", j, where);
  }
  static bool equal(const Number& a, const Number& b) { return a == b; }
  static int64_t hash(const Number& v) {
    double d = v.asDouble();
    // Equal values hash alike whether written as integer or fraction.
    if (v.isInteger()) return v.asInteger();
    if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
    int64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
  }
  static std::string text(const Number& v) { return numberText(v); }
};

template <>
struct ValueCodec<bool> {
  static Json write(bool v) { return v; }
  static bool read(const Json& j, std::string_view where) {
    if (!j.is_boolean()) throwType("a boolean", j, where);
    return j.get<bool>();
  }
  static bool equal(bool a, bool b) { return a == b; }
  static int64_t hash(bool v) { return v ? 1231 : 1237; }
  static std::string text(bool v) { return v ? "true" : "false"; }
};

template <>
struct ValueCodec<DateTime> {
  static Json write(const DateTime& v) { return v.toIso(); }
  static DateTime read(const Json& j, std::string_view where) {
    if (!j.is_string()) throwType("a date text", j, where);
    return DateTime::parseIso(j.get_ref<const std::string&>());
  }
  static bool equal(const DateTime& a, const DateTime& b) { return a == b; }
  static int64_t hash(const DateTime& v) { return fold(v.micros, v.utc ? 1 : 0); }
  static std::string text(const DateTime& v) { return v.toText(); }
};

template <Enumeration E>
struct ValueCodec<E> {
  static Json write(E v) { return std::string(wireOf(v)); }
  // No member for null, a non-string or an unknown text; the field decides what that means.
  static std::optional<E> read(const Json& j) { return enumFromJson<E>(j); }
  static bool equal(E a, E b) { return a == b; }
  static int64_t hash(E v) { return fold(hashBytes(enumTypeName<E>()), static_cast<int64_t>(position(v)) + 1); }
  static std::string text(E v) { return enumText(v); }
};

template <RecordType R>
struct ValueCodec<R> {
  static Json write(const R& v) { return toJson(v); }
  static R read(const Json& j, std::string_view where) {
    if (!j.is_object()) throwType("an object", j, where);
    return fromJson<R>(j);
  }
  static bool equal(const R& a, const R& b) { return equals(a, b); }
  static int64_t hash(const R& v) { return hashOf(v); }
  static std::string text(const R& v) { return toString(v); }
};

template <RecordType R>
struct ValueCodec<Box<R>> {
  using Inner = ValueCodec<R>;
  static Json write(const Box<R>& v) { return Inner::write(*v); }
  static Box<R> read(const Json& j, std::string_view where) { return Box<R>(Inner::read(j, where)); }
  static bool equal(const Box<R>& a, const Box<R>& b) { return Inner::equal(*a, *b); }
  static int64_t hash(const Box<R>& v) { return Inner::hash(*v); }
  static std::string text(const Box<R>& v) { return Inner::text(*v); }
};

template <class T>
struct ValueCodec<std::vector<T>> {
  using Elem = ValueCodec<T>;
  static Json write(const std::vector<T>& v) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(Elem::write(e));
    return out;
  }
  static std::vector<T> read(const Json& j, std::string_view where) {
    if (!j.is_array()) throwType("a list", j, where);
    std::vector<T> out;
    out.reserve(j.size());
    for (const auto& e : j) {
      if constexpr (Enumeration<T>) {
        // Enumeration lists drop texts without a translation.
        if (!e.is_string()) throwType("a string", e, where);
        if (auto m = Elem::read(e)) out.push_back(*m);
      } else if constexpr (RecordType<typename Unboxed<T>::type>) {
        // A null element is a record read from null.
        if (!e.is_null() && !e.is_object()) throwType("an object", e, where);
        out.push_back(T(fromJson<typename Unboxed<T>::type>(e)));
      } else {
        out.push_back(Elem::read(e, where));
      }
    }
    return out;
  }
  static bool equal(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!Elem::equal(a[i], b[i])) return false;
    }
    return true;
  }
  static int64_t hash(const std::vector<T>& v) {
    int64_t h = 1;
    for (const auto& e : v) h = fold(h, Elem::hash(e));
    return h;
  }
  static std::string text(const std::vector<T>& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      out += Elem::text(v[i]);
    }
    return out + "]";
  }
};

template <class V>
struct ValueCodec<OrderedMap<V>> {
  using Elem = ValueCodec<V>;
  static Json write(const OrderedMap<V>& m) {
    Json out = Json::object();
    for (const auto& [k, v] : m) out[k] = Elem::write(v);
    return out;
  }
  static OrderedMap<V> read(const Json& j, std::string_view where) {
    if (!j.is_object()) throwType("a map", j, where);
    OrderedMap<V> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.set(it.key(), Elem::read(it.value(), where));
    return out;
  }
  static bool equal(const OrderedMap<V>& a, const OrderedMap<V>& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [k, v] : a) {
      const V* other = b.find(k);
      if (!other || !Elem::equal(v, *other)) return false;
    }
    return true;
  }
  static int64_t hash(const OrderedMap<V>& m) {
    // Order-independent, as equality is.
    int64_t h = 0;
    for (const auto& [k, v] : m) h += hashBytes(k) ^ Elem::hash(v);
    return h;
  }
  static std::string text(const OrderedMap<V>& m) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : m) {
      if (!first) out += ", ";
      first = false;
      out += k + ": " + Elem::text(v);
    }
    return out + "}";
  }
};

// ---------------------------------------------------------------------------------------------
// Presence: how a field (a value with its presence class) behaves.

template <class M>
struct Presence;

// Reads one present (non-null) value of type T, or no value for an untranslatable enumeration.
template <class T, class F>
std::optional<T> readPresent(const Json& j, const F& f) {
  if constexpr (Enumeration<T>) {
    if ((f.flags & kStrictEnumString) && !j.is_string()) throwType("a string", j, f.key);
    return ValueCodec<T>::read(j);
  } else {
    return ValueCodec<T>::read(j, f.key);
  }
}

template <class T>
bool isEmptyList(const T& v) {
  if constexpr (IsVector<T>::value) return v.empty();
  return false;
}

template <class T>
struct Presence<Required<T>> {
  template <class F>
  static void read(Required<T>& out, const Json& obj, const F& f, std::string_view type) {
    auto it = obj.find(f.key);
    if (it == obj.end() || it->is_null()) {
      throw DeserializationError("Could not deserialize " + std::string(type) + ": required key '" +
                                     std::string(f.key) + "' is missing or null",
                                 obj);
    }
    auto v = readPresent<T>(*it, f);
    if (!v) {
      throw DeserializationError("Could not deserialize " + std::string(type) + ": '" +
                                     std::string(f.key) + "' has no known value",
                                 obj);
    }
    out = std::move(*v);
  }
  template <class F>
  static void write(const Required<T>& v, Json& obj, const F& f) {
    obj[std::string(f.key)] = ValueCodec<T>::write(v.get(f.name));
  }
  template <class F>
  static bool equal(const Required<T>& a, const Required<T>& b, const F& f) {
    return ValueCodec<T>::equal(a.get(f.name), b.get(f.name));
  }
  template <class F>
  static std::optional<int64_t> hash(const Required<T>& v, const F& f) {
    const T& value = v.get(f.name);
    if (isEmptyList(value)) return std::nullopt;
    return ValueCodec<T>::hash(value);
  }
  template <class F>
  static std::string text(const Required<T>& v, const F& f) {
    const T& value = v.get(f.name);
    if (f.flags & kSecret) return std::string(kSecretMask);
    return ValueCodec<T>::text(value);
  }
};

template <class T>
struct Presence<std::optional<T>> {
  template <class F>
  static void read(std::optional<T>& out, const Json& obj, const F& f, std::string_view) {
    auto it = obj.find(f.key);
    if (it == obj.end() || it->is_null()) {
      out.reset();
      return;
    }
    out = readPresent<T>(*it, f);
  }
  template <class F>
  static void write(const std::optional<T>& v, Json& obj, const F& f) {
    if (v) obj[std::string(f.key)] = ValueCodec<T>::write(*v);
  }
  template <class F>
  static bool equal(const std::optional<T>& a, const std::optional<T>& b, const F&) {
    if (a.has_value() != b.has_value()) return false;
    return !a || ValueCodec<T>::equal(*a, *b);
  }
  template <class F>
  static std::optional<int64_t> hash(const std::optional<T>& v, const F&) {
    if (!v) return std::nullopt;
    return ValueCodec<T>::hash(*v);
  }
  template <class F>
  static std::string text(const std::optional<T>& v, const F& f) {
    if (!v) return "null";
    if (f.flags & kSecret) return std::string(kSecretMask);
    return ValueCodec<T>::text(*v);
  }
};

// Maps: a missing or null key reads as an empty (present) map.
template <class V>
struct Presence<std::optional<OrderedMap<V>>> {
  using M = std::optional<OrderedMap<V>>;
  template <class F>
  static void read(M& out, const Json& obj, const F& f, std::string_view) {
    auto it = obj.find(f.key);
    if (it == obj.end() || it->is_null()) {
      out = OrderedMap<V>{};
      return;
    }
    out = ValueCodec<OrderedMap<V>>::read(*it, f.key);
  }
  template <class F>
  static void write(const M& v, Json& obj, const F& f) {
    if (v) obj[std::string(f.key)] = ValueCodec<OrderedMap<V>>::write(*v);
  }
  template <class F>
  static bool equal(const M& a, const M& b, const F&) {
    if (a.has_value() != b.has_value()) return false;
    return !a || ValueCodec<OrderedMap<V>>::equal(*a, *b);
  }
  template <class F>
  static std::optional<int64_t> hash(const M& v, const F&) {
    if (!v) return std::nullopt;
    return ValueCodec<OrderedMap<V>>::hash(*v);
  }
  template <class F>
  static std::string text(const M& v, const F&) {
    return v ? ValueCodec<OrderedMap<V>>::text(*v) : "null";
  }
};

// Default-empty lists.
template <class T>
struct Presence<std::vector<T>> {
  using M = std::vector<T>;
  template <class F>
  static void read(M& out, const Json& obj, const F& f, std::string_view) {
    auto it = obj.find(f.key);
    if (it == obj.end() || it->is_null()) {
      out.clear();
      return;
    }
    out = ValueCodec<M>::read(*it, f.key);
  }
  template <class F>
  static void write(const M& v, Json& obj, const F& f) {
    if (!v.empty()) obj[std::string(f.key)] = ValueCodec<M>::write(v);
  }
  template <class F>
  static bool equal(const M& a, const M& b, const F&) {
    return ValueCodec<M>::equal(a, b);
  }
  template <class F>
  static std::optional<int64_t> hash(const M& v, const F&) {
    if (v.empty()) return std::nullopt;
    return ValueCodec<M>::hash(v);
  }
  template <class F>
  static std::string text(const M& v, const F&) {
    return ValueCodec<M>::text(v);
  }
};

// ---------------------------------------------------------------------------------------------
// Record operations

template <class R>
concept HasAfterRead = requires(R& r, const Json& j) { R::afterRead(r, j); };
template <class R>
concept HasInitForRead = requires(R& r) { R::initForRead(r); };

template <RecordType R>
Json toJson(const R& r) {
  Json obj = Json::object();
  forEachField<R>([&](const auto& f) {
    using M = typename std::decay_t<decltype(f)>::Member;
    Presence<M>::write(r.*(f.member), obj, f);
  });
  return obj;
}

// Null gives a record with defaults held and required fields unset; any other non-object is a
// TypeError.
template <RecordType R>
R fromJson(const Json& j) {
  R r{};
  if constexpr (HasInitForRead<R>) R::initForRead(r);
  if (j.is_null()) return r;
  if (!j.is_object()) throwType("an object", j, R::kTypeName);
  forEachField<R>([&](const auto& f) {
    using M = typename std::decay_t<decltype(f)>::Member;
    Presence<M>::read(r.*(f.member), j, f, R::kTypeName);
  });
  if constexpr (HasAfterRead<R>) R::afterRead(r, j);
  return r;
}

// Null gives an empty list; elements must be objects or null.
template <RecordType R>
std::vector<R> listFromJson(const Json& j) {
  if (j.is_null()) return {};
  return ValueCodec<std::vector<R>>::read(j, R::kTypeName);
}

// The list reader of an enumeration: null gives an empty list, every element must be a string,
// and texts without a translation are dropped.
template <Enumeration E>
std::vector<E> enumListFromJson(const Json& j) {
  if (j.is_null()) return {};
  return ValueCodec<std::vector<E>>::read(j, enumTypeName<E>());
}

template <RecordType R>
bool equals(const R& a, const R& b) {
  if (&a == &b) return true;
  bool same = true;
  forEachField<R>([&](const auto& f) {
    using M = typename std::decay_t<decltype(f)>::Member;
    if (same && !Presence<M>::equal(a.*(f.member), b.*(f.member), f)) same = false;
  });
  return same;
}

template <RecordType R>
int64_t hashOf(const R& r) {
  int64_t h = hashBytes(R::kTypeName);
  forEachField<R>([&](const auto& f) {
    using M = typename std::decay_t<decltype(f)>::Member;
    if (auto fh = Presence<M>::hash(r.*(f.member), f)) h = fold(h, *fh);
  });
  return h;
}

// "Theme[dark=true, ]"
template <RecordType R>
std::string toString(const R& r) {
  std::string out(R::kTypeName);
  out += '[';
  forEachField<R>([&](const auto& f) {
    using M = typename std::decay_t<decltype(f)>::Member;
    out += f.name;
    out += '=';
    out += Presence<M>::text(r.*(f.member), f);
    out += ", ";
  });
  out += ']';
  return out;
}

// What a copy does beyond a plain C++ copy: absent maps become empty maps, in nested records too.
template <class T>
void normalizeValue(T& v) {
  if constexpr (RecordType<T>) {
    normalizeCopy(v);
  } else if constexpr (IsBox<T>::value) {
    normalizeValue(*v);
  } else if constexpr (IsVector<T>::value) {
    for (auto& e : v) normalizeValue(e);
  } else if constexpr (IsOptional<T>::value) {
    if constexpr (IsOrderedMap<typename T::value_type>::value) {
      if (!v) v.emplace();
    } else if (v) {
      normalizeValue(*v);
    }
  } else if constexpr (IsRequired<T>::value) {
    if (v.isSet()) normalizeValue(v.get());
  }
}

template <RecordType R>
void normalizeCopy(R& r) {
  forEachField<R>([&](const auto& f) { normalizeValue(r.*(f.member)); });
}

// A copy with changes: `change` sets the fields to replace on the copy. The copy shares
// nothing with the receiver.
template <RecordType R, class F>
R copyWith(const R& r, F&& change) {
  R out = r;
  std::invoke(std::forward<F>(change), out);
  normalizeCopy(out);
  return out;
}

template <RecordType R>
R copyWith(const R& r) {
  return copyWith(r, [](R&) {});
}

// Equality operators for every record type; each record namespace pulls them in with
// `using record::operator==;` so that lookup finds them.
template <RecordType R>
bool operator==(const R& a, const R& b) {
  return equals(a, b);
}

}  // namespace kalvex::record
