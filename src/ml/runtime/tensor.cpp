/*
 * Reads and writes one runtime tensor through tflitelib() and checks the shapes of nested lists.
 * setTo and copyTo are the data path the interpreter uses: setTo converts a value to bytes for the
 * tensor's type and copies them in, and copyTo copies the tensor's bytes out and converts them
 * back by its type and shape. computeShapeOf first counts the nesting depth along first elements,
 * then walks every element to fill and check each dimension.
 */
#include "ml/runtime/tensor.h"

#include <cstdio>
#include <vector>

#include "ml/ml_errors.h"
#include "ml/runtime/tflite_library.h"

namespace kalvex::ml {
namespace {

constexpr const char* kFailedPrecondition = "failed precondition";

// Gives the depth of nesting, following first elements only. It is 0 for a number or byte value,
// and an empty list at any level reached raises ArgumentError.
std::size_t dimensionsOf(const TensorValue& value) {
  if (!value.isList()) return 0;
  if (value.list().empty()) throw ArgumentError("Array lengths cannot be 0.");
  return 1 + dimensionsOf(value.list().front());
}

void walkShape(const TensorValue& value, std::size_t depth, Shape& shape) {
  if (!value.isList() || depth >= shape.size()) return;
  auto length = static_cast<std::int64_t>(value.list().size());
  if (length == 0) throw ArgumentError("Array lengths cannot be 0.");
  // The first list met at a depth fixes that dimension's length, and every other list there must
  // match. For [[1, 2], [3, 4, 5]] the shape becomes [2, 2], and then 3 raises "Mismatched lengths
  // 2 and 3 in dimension 1".
  if (shape[depth] == 0) {
    shape[depth] = length;
  } else if (shape[depth] != length) {
    throw ArgumentError("Mismatched lengths " + std::to_string(shape[depth]) + " and " + std::to_string(length) +
                        " in dimension " + std::to_string(depth));
  }
  for (const auto& element : value.list()) walkShape(element, depth + 1, shape);
}

}  // namespace

TensorType Tensor::type() const { return static_cast<TensorType>(tflitelib().tensorType(handle_)); }

Shape Tensor::shape() const {
  Shape shape;
  auto count = tflitelib().tensorNumDims(handle_);
  for (std::int32_t i = 0; i < count; ++i) shape.push_back(tflitelib().tensorDim(handle_, i));
  return shape;
}

std::size_t Tensor::byteSize() const { return tflitelib().tensorByteSize(handle_); }

std::string Tensor::name() const {
  const char* name = tflitelib().tensorName(handle_);
  return name ? name : "";
}

std::span<const std::uint8_t> Tensor::data() const {
  const void* data = tflitelib().tensorData(handle_);
  if (data == nullptr) throw StateError("Tensor data is null.");
  return {static_cast<const std::uint8_t*>(data), byteSize()};
}

void Tensor::setData(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != byteSize()) throw ArgumentError("");
  if (tflitelib().tensorData(handle_) == nullptr) throw StateError("Tensor data is null.");
  if (tflitelib().tensorCopyFromBuffer(handle_, bytes.data(), bytes.size()) != kTfLiteOk) {
    throw StateError(kFailedPrecondition);
  }
}

void Tensor::setTo(const TensorValue& value) {
  // The value is converted for the tensor's own type, so a float32 tensor and an int32 tensor
  // receive different bytes for the same list.
  auto bytes = ByteConversionUtils::convertObjectToBytes(value, type());
  if (tflitelib().tensorCopyFromBuffer(handle_, bytes.data(), bytes.size()) != kTfLiteOk) {
    throw StateError(kFailedPrecondition);
  }
}

TensorValue Tensor::copyTo(TensorValue& holder) const {
  TensorValue::Bytes bytes(byteSize());
  if (tflitelib().tensorCopyToBuffer(handle_, bytes.data(), bytes.size()) != kTfLiteOk) {
    throw StateError(kFailedPrecondition);
  }
  if (holder.isBytes()) {
    holder = TensorValue::bytes(bytes);
    return holder;
  }
  TensorValue result = ByteConversionUtils::convertBytesToObject(bytes, type(), shape());
  // Only a list holder is filled, element by element after its shape is checked against the
  // tensor's. The converted value is returned in every non-byte case, including when the holder is
  // a single number and is left unchanged.
  if (result.isList() && holder.isList()) {
    auto resultShape = computeShapeOf(result);
    auto holderShape = computeShapeOf(holder);
    if (resultShape != holderShape) {
      throw ArgumentError("Output object shape mismatch, interpreter returned output of shape: " +
                          shapeText(resultShape) + " while shape of output provided as argument in run is: " +
                          shapeText(holderShape));
    }
    for (std::size_t i = 0; i < holder.list().size(); ++i) holder.list()[i] = result.list()[i];
  }
  return result;
}

Shape Tensor::computeShapeOf(const TensorValue& value) {
  Shape shape(dimensionsOf(value), 0);
  walkShape(value, 0, shape);
  return shape;
}

std::string Tensor::toString() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(handle_));
  const void* data = tflitelib().tensorData(handle_);
  return std::string("Tensor{_tensor: ") + address + ", name: " + name() + ", type: " + tensorTypeName(type()) +
         ", shape: " + shapeText(shape()) + ", data: " + std::to_string(data ? byteSize() : 0) + "}";
}

}  // namespace kalvex::ml
