// Conversion between nested lists and a tensor's raw little-endian bytes.
#pragma once

#include <cstdint>
#include <string>

#include "ml/runtime/tensor_value.h"

namespace kalvex::ml {

// Element types by the runtime's own type codes.
enum class TensorType : std::int32_t {
  kNone = 0,
  kFloat32 = 1,
  kInt32 = 2,
  kUInt8 = 3,
  kInt64 = 4,
  kString = 5,
  kBool = 6,
  kInt16 = 7,
  kComplex64 = 8,
  kInt8 = 9,
  kFloat16 = 10,
};

// "float32", "int32", ...; the code for values outside the list.
std::string tensorTypeName(TensorType type);

namespace ByteConversionUtils {

// A byte value passes unchanged; lists are concatenated element by element; numbers are encoded
// for `type`. Wrong kinds and unsupported types raise ArgumentError.
TensorValue::Bytes convertObjectToBytes(const TensorValue& value, TensorType type);

// Decodes consecutive elements and reshapes them to `shape`.
TensorValue convertBytesToObject(const TensorValue::Bytes& bytes, TensorType type, const Shape& shape);

}  // namespace ByteConversionUtils

// IEEE 754 half precision, rounding to nearest even.
std::uint16_t floatToHalf(float value);
float halfToFloat(std::uint16_t half);

}  // namespace kalvex::ml
