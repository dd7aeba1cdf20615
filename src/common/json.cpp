#include "common/json.h"
#include "common/json_byte_lists.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/errors.h"

namespace kalvex {

namespace {

// Lists shorter than this stay JSON arrays even when every element is a byte value.
constexpr size_t kCompactListMin = 1024;
// Objects with this many keys get an index of them while they are read.
constexpr size_t kIndexedObjectMin = 32;

// Builds the value as nlohmann's own DOM builder does, refusing nesting past kMaxJsonDepth as
// soon as it is reached. With `compact`, a long list of integers 0..255 becomes one binary value
// (one byte per element instead of one JSON value each): it is collected as bytes while it
// holds nothing else, and written out as elements once something else appears in it.
class DomBuilder {
 public:
  DomBuilder(Json& root, bool compact) : root_(root), compact_(compact) {}

  bool null() { return add(nullptr); }
  bool boolean(bool v) { return add(v); }
  bool number_integer(Json::number_integer_t v) { return add(v); }
  bool number_unsigned(Json::number_unsigned_t v) {
    if (v <= 0xFF && !open_.empty() && open_.back().byteList) {
      open_.back().bytes.push_back(static_cast<uint8_t>(v));
      return true;
    }
    return add(v);
  }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return add(v); }
  bool string(Json::string_t& v) { return add(std::move(v)); }
  bool binary(Json::binary_t& v) { return add(std::move(v)); }

  bool start_object(size_t) { return open(Json::object(), false); }
  // An ordered object finds a key by walking its entries, so a large object would cost the
  // square of its size; past a few keys an index finds them instead. A repeated key keeps its
  // first place and its last value, as the object's own insertion does.
  static Json::object_t::Container& list(Json::object_t& entries) { return entries; }
  bool key(Json::string_t& k) {
    Open& object = open_.back();
    auto& entries = object.value->get_ref<Json::object_t&>();
    if (!object.keys) {
      if (entries.size() < kIndexedObjectMin) {
        key_ = &entries[k];
        return true;
      }
      object.keys = std::make_unique<std::unordered_map<std::string, size_t>>();
      for (size_t i = 0; i < entries.size(); ++i) object.keys->emplace(list(entries)[i].first, i);
    }
    const auto [found, added] = object.keys->emplace(k, entries.size());
    if (added) list(entries).emplace_back(std::move(k), nullptr);
    key_ = &list(entries)[found->second].second;
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(size_t) { return open(Json::array(), compact_); }
  bool end_array() {
    Open& list = open_.back();
    if (list.byteList && list.bytes.size() >= kCompactListMin) {
      *list.value = Json::binary(std::move(list.bytes));
    } else {
      writeOut(list);
    }
    open_.pop_back();
    return true;
  }

  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    const auto* parse = dynamic_cast<const Json::parse_error*>(&e);
    // The parser's own text quotes the input, which can hold secrets; give the position only.
    throw FormatError("Invalid JSON: syntax error at byte " + std::to_string(parse ? parse->byte : 0));
  }

 private:
  struct Open {
    Json* value;
    bool byteList;               // an array holding only byte values so far
    std::vector<uint8_t> bytes;  // those values, not yet in `value`
    std::unique_ptr<std::unordered_map<std::string, size_t>> keys;  // a large object's key places
  };

  // The collected byte values become elements: the list holds something else too.
  static void writeOut(Open& list) {
    if (list.bytes.empty() && !list.byteList) return;
    list.value->get_ref<Json::array_t&>().reserve(list.bytes.size());
    for (uint8_t b : list.bytes) list.value->push_back(static_cast<Json::number_unsigned_t>(b));
    list.bytes = {};
    list.byteList = false;
  }

  Json* place(Json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Open& parent = open_.back();
    if (parent.value->is_array()) {
      writeOut(parent);
      parent.value->push_back(std::move(v));
      return &parent.value->back();
    }
    *key_ = std::move(v);
    return key_;
  }
  bool add(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(Json&& v, bool byteList) {
    if (open_.size() >= static_cast<size_t>(kMaxJsonDepth)) {
      throw FormatError("JSON nested deeper than " + std::to_string(kMaxJsonDepth));
    }
    Json* placed = place(std::move(v));
    open_.push_back(Open{placed, byteList, {}, nullptr});
    return true;
  }

  Json& root_;
  bool compact_;
  std::vector<Open> open_;
  Json* key_ = nullptr;
};

Json parse(std::string_view text, bool compact) {
  // The parser takes a NUL byte for the end of its input and would ignore what follows; a NUL
  // has no place anywhere in JSON text, so the whole text is refused.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    throw FormatError("Invalid JSON: syntax error at byte " + std::to_string(nul + 1));
  }
  Json value;
  DomBuilder builder(value, compact);
  Json::sax_parse(text.begin(), text.end(), &builder);
  return value;
}

}  // namespace

Json parseJson(std::string_view text) { return parse(text, false); }

Json parseJsonWithByteLists(std::string_view text) { return parse(text, true); }

namespace {
bool allFinite(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_float:
      return std::isfinite(v.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
      for (const auto& e : v) {
        if (!allFinite(e)) return false;
      }
      return true;
    default:
      return true;
  }
}
}  // namespace

std::string dumpJson(const Json& value) {
  if (!allFinite(value)) throw FormatError("Cannot write a NaN or infinite number as JSON");
  return value.dump();
}

}  // namespace kalvex
