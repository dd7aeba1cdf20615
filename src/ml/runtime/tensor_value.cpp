/*
 * Implements the shape helpers on nested lists. shapeOf and computeNumElements measure along first
 * elements, and reshape checks the element count, flattens depth first and rebuilds the numbers
 * row by row for the requested shape.
 */
#include "ml/runtime/tensor_value.h"

#include "ml/ml_errors.h"

namespace kalvex::ml {

std::string TensorValue::kindName() const {
  if (isDouble()) return "double";
  if (isInteger()) return "int";
  if (isBytes()) return "Bytes";
  return "List";
}

std::string shapeText(const Shape& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
  return text + "]";
}

Shape shapeOf(const TensorValue& value) {
  Shape shape;
  const TensorValue* level = &value;
  while (level->isList() && !level->list().empty()) {
    shape.push_back(static_cast<std::int64_t>(level->list().size()));
    level = &level->list().front();
  }
  // A list whose first-element path ends in an empty list gets a 0 dimension, so [[]] gives [1, 0]
  // and counts 0 elements, while the top-level [] gives [].
  if (level->isList() && level != &value) shape.push_back(0);  // an empty inner list
  return shape;
}

std::int64_t computeNumElements(const TensorValue& value) {
  std::int64_t count = 1;
  for (auto dim : shapeOf(value)) count *= dim;
  return count;
}

namespace {

void flattenInto(const TensorValue& value, TensorValue::List& out) {
  if (!value.isList()) {
    out.push_back(value);
    return;
  }
  for (const auto& element : value.list()) flattenInto(element, out);
}

TensorValue build(const TensorValue::List& flat, const Shape& shape, std::size_t depth, std::size_t& next) {
  TensorValue::List level;
  for (std::int64_t i = 0; i < shape[depth]; ++i) {
    // next advances through the flat list across the recursive calls; with flat 1..6 and shape [2,
    // 3] the result is [[1, 2, 3], [4, 5, 6]].
    level.push_back(depth + 1 == shape.size() ? flat[next++] : build(flat, shape, depth + 1, next));
  }
  return level;
}

}  // namespace

TensorValue::List flatten(const TensorValue& value) {
  TensorValue::List out;
  flattenInto(value, out);
  return out;
}

TensorValue reshape(const TensorValue& value, const Shape& shape) {
  std::int64_t expected = 1;
  for (auto dim : shape) expected *= dim;
  auto found = computeNumElements(value);
  if (expected != found) {
    throw ArgumentError("Total elements mismatch expected: " + std::to_string(expected) +
                        " elements for shape: " + shapeText(shape) + " but found " + std::to_string(found));
  }
  auto flat = flatten(value);
  // The empty shape yields a single number, or an empty list when there is none.
  if (shape.empty()) return flat.empty() ? TensorValue() : flat.front();
  std::size_t next = 0;
  return build(flat, shape, 0, next);
}

}  // namespace kalvex::ml
