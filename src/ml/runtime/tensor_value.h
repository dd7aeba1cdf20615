// Values exchanged with the model runtime: nested lists of numbers, or raw tensor bytes passed
// through unconverted, and the shape operations on nested lists.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kalvex::ml {

class TensorValue {
 public:
  using List = std::vector<TensorValue>;
  using Bytes = std::vector<std::uint8_t>;

  TensorValue() : v_(List{}) {}
  TensorValue(double value) : v_(value) {}                                   // NOLINT: nested literals
  TensorValue(std::int64_t value) : v_(value) {}                             // NOLINT
  TensorValue(int value) : v_(static_cast<std::int64_t>(value)) {}           // NOLINT
  TensorValue(List list) : v_(std::move(list)) {}                            // NOLINT
  TensorValue(std::initializer_list<TensorValue> list) : v_(List(list)) {}   // NOLINT
  static TensorValue bytes(Bytes bytes) { return TensorValue(Tag{}, std::move(bytes)); }

  bool isList() const { return std::holds_alternative<List>(v_); }
  bool isBytes() const { return std::holds_alternative<Bytes>(v_); }
  bool isDouble() const { return std::holds_alternative<double>(v_); }
  bool isInteger() const { return std::holds_alternative<std::int64_t>(v_); }

  const List& list() const { return std::get<List>(v_); }
  List& list() { return std::get<List>(v_); }
  const Bytes& byteList() const { return std::get<Bytes>(v_); }
  double asDouble() const { return std::get<double>(v_); }
  std::int64_t asInteger() const { return std::get<std::int64_t>(v_); }
  // "double", "int", "List" or "Bytes", for messages.
  std::string kindName() const;

  friend bool operator==(const TensorValue&, const TensorValue&) = default;

 private:
  struct Tag {};
  TensorValue(Tag, Bytes bytes) : v_(std::move(bytes)) {}
  std::variant<double, std::int64_t, List, Bytes> v_;
};

using Shape = std::vector<std::int64_t>;

std::string shapeText(const Shape& shape);  // "[1, 30]"

// The shape of a list from its first elements: [] for a non-list or an empty list.
Shape shapeOf(const TensorValue& value);
// The product of the shape (1 for the empty shape).
std::int64_t computeNumElements(const TensorValue& value);
// The numbers of a nested list, depth first.
TensorValue::List flatten(const TensorValue& value);
// Rebuilds the numbers in row-major order; fails with ArgumentError "Total elements mismatch ...".
TensorValue reshape(const TensorValue& value, const Shape& shape);

}  // namespace kalvex::ml
