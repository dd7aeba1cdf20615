/*
 * Converts between nested TensorValue data and raw little-endian tensor bytes for float32,
 * float16, int32, int64, int16 and int8. convertObjectToBytes walks lists depth-first, copies byte
 * lists as they are and encodes each scalar by the tensor type. convertBytesToObject decodes a
 * flat list of scalars and passes it to reshape with the requested shape. floatToHalf and
 * halfToFloat pack and unpack half-precision bits by hand, rounding to nearest with ties to even.
 */
#include "ml/runtime/byte_conversion_utils.h"

#include <bit>
#include <cstring>

#include "ml/ml_errors.h"

namespace kalvex::ml {
namespace {

// Values are copied with memcpy in native byte order, so the build is refused on machines that are
// not little-endian.
static_assert(std::endian::native == std::endian::little, "tensor bytes are little-endian");

// Width in bytes of the element types that can be converted; 0 for the others.
std::size_t widthOf(TensorType type) {
  switch (type) {
    case TensorType::kFloat32:
    case TensorType::kInt32: return 4;
    case TensorType::kFloat16:
    case TensorType::kInt16: return 2;
    case TensorType::kInt64: return 8;
    case TensorType::kInt8: return 1;
    default: return 0;
  }
}

bool isFloating(TensorType type) { return type == TensorType::kFloat32 || type == TensorType::kFloat16; }

template <typename T>
void append(TensorValue::Bytes& out, T value) {
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  out.insert(out.end(), raw, raw + sizeof(T));
}

// There is no conversion between kinds: a float tensor takes only double values and an integer
// tensor only integers. Integers narrow by keeping their low bits, so 300 stored as int8 becomes
// 44.
void appendElement(const TensorValue& value, TensorType type, TensorValue::Bytes& out) {
  if (widthOf(type) == 0) {
    throw ArgumentError("The input data tfliteType " + value.kindName() + " is unsupported");
  }
  if (isFloating(type) != value.isDouble()) {
    throw ArgumentError("The input element is " + value.kindName() + " while tensor data tfliteType is " +
                        tensorTypeName(type));
  }
  switch (type) {
    case TensorType::kFloat32: append(out, static_cast<float>(value.asDouble())); break;
    case TensorType::kFloat16: append(out, floatToHalf(static_cast<float>(value.asDouble()))); break;
    case TensorType::kInt32: append(out, static_cast<std::int32_t>(value.asInteger())); break;
    case TensorType::kInt64: append(out, value.asInteger()); break;
    case TensorType::kInt16: append(out, static_cast<std::int16_t>(value.asInteger())); break;
    case TensorType::kInt8: append(out, static_cast<std::int8_t>(value.asInteger())); break;
    default: break;
  }
}

void appendValue(const TensorValue& value, TensorType type, TensorValue::Bytes& out) {
  // Byte lists are copied raw without being checked against the type. Lists flatten depth-first,
  // so [[1, 2], [3]] gives the elements 1, 2, 3 in that order.
  if (value.isBytes()) {
    out.insert(out.end(), value.byteList().begin(), value.byteList().end());
  } else if (value.isList()) {
    for (const auto& element : value.list()) appendValue(element, type, out);
  } else {
    appendElement(value, type, out);
  }
}

template <typename T>
T load(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

// The default branch is reached only for kInt8, because convertBytesToObject rejects types of
// width 0 before calling this.
TensorValue readElement(const std::uint8_t* at, TensorType type) {
  switch (type) {
    case TensorType::kFloat32: return static_cast<double>(load<float>(at));
    case TensorType::kFloat16: return static_cast<double>(halfToFloat(load<std::uint16_t>(at)));
    case TensorType::kInt32: return static_cast<std::int64_t>(load<std::int32_t>(at));
    case TensorType::kInt64: return load<std::int64_t>(at);
    case TensorType::kInt16: return static_cast<std::int64_t>(load<std::int16_t>(at));
    default: return static_cast<std::int64_t>(load<std::int8_t>(at));
  }
}

}  // namespace

// Indexed by the enum's numeric code, so the names must stay in code order 0 to 10. Any other code
// is printed as its number.
std::string tensorTypeName(TensorType type) {
  static constexpr const char* kNames[] = {"none",   "float32", "int32",     "uint8", "int64", "string",
                                           "bool",   "int16",   "complex64", "int8",  "float16"};
  auto code = static_cast<std::int32_t>(type);
  return code >= 0 && code <= 10 ? kNames[code] : std::to_string(code);
}

namespace ByteConversionUtils {

TensorValue::Bytes convertObjectToBytes(const TensorValue& value, TensorType type) {
  TensorValue::Bytes out;
  appendValue(value, type, out);
  return out;
}

// A length that is not a whole number of elements is rejected with the offset of the incomplete
// element: 10 bytes of float32 hold two elements, and the error names offset 8.
TensorValue convertBytesToObject(const TensorValue::Bytes& bytes, TensorType type, const Shape& shape) {
  std::size_t width = widthOf(type);
  if (width == 0) throw UnsupportedOperationError(tensorTypeName(type) + " is not Supported.");
  if (bytes.size() % width != 0) {
    throw RangeError("Not enough bytes to read the last " + tensorTypeName(type) + " element at offset " +
                     std::to_string(bytes.size() / width * width));
  }
  TensorValue::List flat;
  flat.reserve(bytes.size() / width);
  for (std::size_t at = 0; at < bytes.size(); at += width) flat.push_back(readElement(bytes.data() + at, type));
  return reshape(TensorValue(std::move(flat)), shape);
}

}  // namespace ByteConversionUtils

// The exponent is rebiased from 127 to 15. Values from 65520 upward become infinity, and
// magnitudes below 2^-25 become signed zero. Infinity keeps its class, and NaN always gets bit
// 0x200 so it never turns into infinity.
std::uint16_t floatToHalf(float value) {
  auto bits = std::bit_cast<std::uint32_t>(value);
  std::uint32_t sign = (bits >> 16) & 0x8000u;
  std::uint32_t exponent = (bits >> 23) & 0xFFu;
  std::uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent == 0xFF) return static_cast<std::uint16_t>(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
  int e = static_cast<int>(exponent) - 127 + 15;
  if (e >= 0x1F) return static_cast<std::uint16_t>(sign | 0x7C00u);  // overflow to infinity
  if (e <= 0) {
    if (e < -10) return static_cast<std::uint16_t>(sign);
    mantissa |= 0x800000u;
    // Subnormal halves restore the implicit 1 and shift right by 14 - e. Float 2^-15 has e = 0, so
    // 0x800000 >> 14 = 0x200. The dropped bits decide the rounding, with ties going to the even
    // result.
    auto shift = static_cast<std::uint32_t>(14 - e);
    std::uint32_t half = mantissa >> shift;
    std::uint32_t rest = mantissa & ((1u << shift) - 1);
    std::uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
    return static_cast<std::uint16_t>(sign | half);
  }
  // Rounding can carry into the exponent: 65520 gives e = 30, mantissa bits 0x3FF and rest exactly
  // 0x1000, so the odd 0x7BFF rounds up to 0x7C00, which is infinity.
  std::uint32_t half = (static_cast<std::uint32_t>(e) << 10) | (mantissa >> 13);
  std::uint32_t rest = mantissa & 0x1FFFu;
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;  // may carry into the exponent
  return static_cast<std::uint16_t>(sign | half);
}

float halfToFloat(std::uint16_t half) {
  std::uint32_t sign = (half & 0x8000u) << 16;
  std::uint32_t exponent = (half >> 10) & 0x1Fu;
  std::uint32_t mantissa = half & 0x3FFu;
  std::uint32_t bits;
  if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {
      // Subnormal: normalise the mantissa.
      int e = -1;
      do {
        ++e;
        mantissa <<= 1;
      } while ((mantissa & 0x400u) == 0);
      bits = sign | (static_cast<std::uint32_t>(127 - 15 - e) << 23) | ((mantissa & 0x3FFu) << 13);
    }
  } else if (exponent == 0x1F) {
    bits = sign | 0x7F800000u | (mantissa << 13);
  } else {
    bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
  }
  return std::bit_cast<float>(bits);
}

}  // namespace kalvex::ml
