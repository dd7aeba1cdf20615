// A view of one runtime tensor. Type, shape, size, name and data are read from the runtime on
// every access; nothing is cached.
#pragma once

#include <span>
#include <string>

#include "ml/runtime/byte_conversion_utils.h"
#include "ml/runtime/tensor_value.h"
#include "tensorflowlite_c.h"

namespace kalvex::ml {

class Tensor {
 public:
  explicit Tensor(TfLiteTensor* handle) : handle_(handle) {}

  TensorType type() const;
  Shape shape() const;
  std::size_t byteSize() const;
  std::string name() const;
  // The tensor's bytes; StateError "Tensor data is null." before allocation.
  std::span<const std::uint8_t> data() const;
  // Requires exactly byteSize() bytes (ArgumentError otherwise).
  void setData(std::span<const std::uint8_t> bytes);

  // Copies a nested list (converted for the tensor's type) or raw bytes into the tensor.
  void setTo(const TensorValue& value);
  // Fills the holder from the tensor and returns the converted value. A list holder must have
  // the tensor's shape.
  TensorValue copyTo(TensorValue& holder) const;

  // The shape of a nested list; ArgumentError for empty or ragged lists.
  static Shape computeShapeOf(const TensorValue& value);

  std::string toString() const;

 private:
  TfLiteTensor* handle_;
};

}  // namespace kalvex::ml
