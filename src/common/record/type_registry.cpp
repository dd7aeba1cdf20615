/*
 * Reads decoded JSON into std::any by type name, and writes std::any values back to JSON, for one
 * namespace's codec. TypeRegistry maps each name to a reader and each registered C++ type to a
 * writer. TypeNameCodec::deserialize tries an exact name first, then the "List<...>" and
 * "Map<String,...>" forms, calling itself on each element with the inner name. Every level runs
 * inside readGuarded, so a nested failure is wrapped again at each level while its detail text is
 * kept only once.
 */
#include "common/record/type_registry.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kalvex::record {

// Strings come back unquoted and object keys are printed bare, so {"a":[1,true]} gives "{a: [1,
// true]}".
std::string jsonValueText(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case Json::value_t::number_float:
      return numberText(Number(value.get<double>()));
    case Json::value_t::array: {
      std::string out = "[";
      for (size_t i = 0; i < value.size(); ++i) {
        if (i) out += ", ";
        out += jsonValueText(value[i]);
      }
      return out + "]";
    }
    case Json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        out += it.key() + ": " + jsonValueText(it.value());
      }
      return out + "}";
    }
    default:
      return value.dump();
  }
}

namespace {

// Any JSON value reads as its text form, so the number 5 reads as "5".
std::any readString(const Json& j) { return jsonValueText(j); }

// A JSON integer is taken as it is. Any other value is parsed from its text after dropping one
// leading '+', and the whole text must be used: "+42" gives 42, while "42x", "" or an out-of-range
// value raise FormatError.
std::any readInt(const Json& j) {
  if (j.is_number_integer()) return j.get<int64_t>();
  std::string text = jsonValueText(j);
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  int64_t out = 0;
  auto [ptr, ec] = std::from_chars(first, last, out);
  if (ec != std::errc() || ptr != last || first == last) throw FormatError("Not an integer");
  return out;
}

std::any readDouble(const Json& j) {
  if (j.is_number_float()) return j.get<double>();
  std::string text = jsonValueText(j);
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  double out = 0;
  auto [ptr, ec] = std::from_chars(first, last, out);
  if (ec != std::errc() || ptr != last || first == last) throw FormatError("Not a number");
  return out;
}

std::any readBool(const Json& j) {
  // Never fails: after lowercasing, only the text "true" reads as true, so "TRUE" is true and
  // "yes" is false.
  if (j.is_boolean()) return j.get<bool>();
  std::string text = jsonValueText(j);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text == "true";
}

// The name must start with the prefix and end in '>'; inner is what lies between them, so
// "List<int>" with prefix "List<" gives "int", and "List<>" gives an empty inner.
bool isForm(std::string_view name, std::string_view prefix, std::string_view* inner) {
  if (name.size() < prefix.size() + 1 || name.substr(0, prefix.size()) != prefix ||
      name.back() != '>') {
    return false;
  }
  *inner = name.substr(prefix.size(), name.size() - prefix.size() - 1);
  return true;
}

}  // namespace

void TypeRegistry::addPrimitives() {
  // Primitives get no writer, so add stores none for them; writeAny handles these types itself.
  add("String", &readString, typeid(void), nullptr);
  add("int", &readInt, typeid(void), nullptr);
  add("bool", &readBool, typeid(void), nullptr);
  add("double", &readDouble, typeid(void), nullptr);
}

// For a name or type added twice, emplace keeps the first reader and writer, but names_ lists
// every call.
void TypeRegistry::add(std::string_view name, Reader reader, std::type_index type, Writer writer) {
  names_.emplace_back(name);
  readers_.emplace(std::string(name), reader);
  if (writer) writers_.emplace(type, writer);
}

TypeRegistry::Reader TypeRegistry::reader(std::string_view name) const {
  auto it = readers_.find(std::string(name));
  return it == readers_.end() ? nullptr : it->second;
}

TypeRegistry::Writer TypeRegistry::writer(std::type_index type) const {
  auto it = writers_.find(type);
  return it == writers_.end() ? nullptr : it->second;
}

// any_cast matches only the exact held type, so int and int64_t each need their own check. The
// registry is asked last, and an unknown type raises TypeError naming it.
Json TypeNameCodec::writeAny(const std::any& v) const {
  if (!v.has_value()) return nullptr;
  if (auto* s = std::any_cast<std::string>(&v)) return *s;
  if (auto* b = std::any_cast<bool>(&v)) return *b;
  if (auto* i = std::any_cast<int64_t>(&v)) return *i;
  if (auto* i = std::any_cast<int>(&v)) return *i;
  if (auto* d = std::any_cast<double>(&v)) return *d;
  if (auto* n = std::any_cast<Number>(&v)) return write(*n);
  if (auto* t = std::any_cast<DateTime>(&v)) return t->toIso();
  if (auto* j = std::any_cast<Json>(&v)) return *j;
  if (auto* list = std::any_cast<std::vector<std::any>>(&v)) return write(*list);
  if (auto* map = std::any_cast<OrderedMap<std::any>>(&v)) return write(*map);
  if (auto w = registry_.writer(v.type())) return w(v);
  throw TypeError(std::string("No JSON form for a value of type ") + v.type().name());
}

namespace {

// A failed read: message() stays the fixed text callers compare; what(), the text logs show,
// adds the inner failure's text, which names the field and what it needed, never the value.
class ReadFailure : public ApiError {
 public:
  ReadFailure(std::exception_ptr inner, std::string_view detail)
      : ApiError(500, std::string(kDeserializationFailed), std::move(inner)),
        text_(std::string(kDeserializationFailed) + " " + std::string(detail)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

template <class F>
std::any readGuarded(F&& read) {
  try {
    return read();
  } catch (const Exception& e) {
    // A nested read failed already: its text is said once.
    std::string_view detail = e.what();
    // Drops the prefix and the space after it from a nested ReadFailure's text, so "Exception
    // during deserialization. Not an integer" becomes the detail "Not an integer".
    if (detail.starts_with(kDeserializationFailed)) detail.remove_prefix(std::min(detail.size(), kDeserializationFailed.size() + 1));
    throw ReadFailure(std::current_exception(), detail);
  }
}

}  // namespace

std::any TypeNameCodec::deserialize(const Json& value, std::string_view typeName) const {
  // Null reads as an empty value under any name, even one that is not known.
  if (value.is_null()) return {};
  return readGuarded([&]() -> std::any {
    if (auto read = registry_.reader(typeName)) return read(value);
    std::string_view inner;
    // A list name given a non-array value falls through to the map check, and then to
    // kNoSuitableClass.
    if (value.is_array() && isForm(typeName, "List<", &inner)) {
      std::vector<std::any> out;
      out.reserve(value.size());
      for (const auto& e : value) out.push_back(deserialize(e, inner));
      return out;
    }
    if (value.is_object() && isForm(typeName, "Map<String,", &inner)) {
      OrderedMap<std::any> out;
      for (auto it = value.begin(); it != value.end(); ++it) {
        out.set(it.key(), deserialize(it.value(), inner));
      }
      return out;
    }
    throw ApiError(500, std::string(kNoSuitableClass));
  });
}

std::any TypeNameCodec::deserializeFromString(std::string_view body,
                                              std::string_view typeName) const {
  // Only spaces are removed, so "Map<String, int>" matches "Map<String,int>".
  std::string name;
  for (char c : typeName) {
    if (c != ' ') name += c;
  }
  if (name == "String") return std::string(body);
  // parseJson runs outside readGuarded, so its failure reaches the caller without being wrapped.
  return deserialize(parseJson(body), name);
}

}  // namespace kalvex::record
