// Shapes of nested lists and their conversion to and from tensor bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ml/ml_errors.h"
#include "ml/ml_test_models.h"
#include "ml/runtime/byte_conversion_utils.h"
#include "ml/runtime/tensor.h"
#include "ml/runtime/tensor_value.h"

namespace kalvex::ml {
namespace {

using Bytes = TensorValue::Bytes;
using testing::messageOf;

// reshape fills the new shape row by row, so the six values become rows {1, 2, 3} and {4, 5, 6},
// and flatten undoes it. A shape whose product is not 6, such as {4}, is refused.
TEST(ListShapes, ShapeFlattenAndReshape) {
  TensorValue six{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  EXPECT_EQ(shapeOf(six), (Shape{6}));
  // An empty list has the empty shape, and computeNumElements gives 1 for it rather than 0.
  EXPECT_EQ(shapeOf(TensorValue::List{}), Shape{});
  EXPECT_EQ(computeNumElements(TensorValue::List{}), 1);
  auto matrix = reshape(six, {2, 3});
  EXPECT_EQ(matrix, (TensorValue{{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}}));
  EXPECT_EQ(flatten(matrix), six.list());
  EXPECT_EQ(reshape(matrix, {6}), six);
  EXPECT_EQ(messageOf<ArgumentError>([&] { reshape(six, {4}); }),
            "Total elements mismatch expected: 4 elements for shape: [4] but found 6");
}

// Unlike shapeOf, computeShapeOf checks that every sublist at one depth has the same length. It
// also refuses empty lists outright, including the one shapeOf accepts above.
TEST(ListShapes, ComputeShapeOfWalksEveryElement) {
  EXPECT_EQ(Tensor::computeShapeOf(TensorValue{{1.0, 2.0}, {3.0, 4.0}}), (Shape{2, 2}));
  EXPECT_EQ(Tensor::computeShapeOf(TensorValue(2.0)), Shape{});
  // The rows have lengths 2 and 1, so the mismatch is reported in dimension 1, the second level of
  // nesting.
  EXPECT_EQ(messageOf<ArgumentError>([] { Tensor::computeShapeOf(TensorValue{{1.0, 2.0}, {3.0}}); }),
            "Mismatched lengths 2 and 1 in dimension 1");
  EXPECT_EQ(messageOf<ArgumentError>([] { Tensor::computeShapeOf(TensorValue{TensorValue::List{}}); }),
            "Array lengths cannot be 0.");
  EXPECT_EQ(messageOf<ArgumentError>([] { Tensor::computeShapeOf(TensorValue::List{}); }), "Array lengths cannot be 0.");
}

// Bytes are little-endian, lowest byte first: the int16 -2 is 0xFE 0xFF in two's complement, and
// the int64 1 is a 1 followed by seven zeros.
TEST(ByteConversion, EncodesEachElementTypeLittleEndian) {
  using namespace ByteConversionUtils;
  EXPECT_EQ(convertObjectToBytes(TensorValue{{3.0, 1.0}}, TensorType::kFloat32),
            (Bytes{0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x3F}));
  EXPECT_EQ(convertObjectToBytes(TensorValue(std::int64_t{1}), TensorType::kInt64), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(convertObjectToBytes(TensorValue(1.0), TensorType::kFloat16), (Bytes{0x00, 0x3C}));
  EXPECT_EQ(convertObjectToBytes(TensorValue{-2, 3}, TensorType::kInt16), (Bytes{0xFE, 0xFF, 0x03, 0x00}));
  EXPECT_EQ(convertObjectToBytes(TensorValue(-1), TensorType::kInt8), (Bytes{0xFF}));
  // A value that already holds bytes is passed through as it is; the float32 type does not
  // reinterpret them.
  EXPECT_EQ(convertObjectToBytes(TensorValue::bytes({9, 8}), TensorType::kFloat32), (Bytes{9, 8}));
}

TEST(ByteConversion, RoundTripsThroughBytes) {
  using namespace ByteConversionUtils;
  TensorValue ints{{1, -2}, {3, 2147483647}};
  // The shape {2, 2} rebuilds the nesting, and the int32 maximum survives the trip.
  EXPECT_EQ(convertBytesToObject(convertObjectToBytes(ints, TensorType::kInt32), TensorType::kInt32, {2, 2}), ints);
  EXPECT_EQ(convertBytesToObject(Bytes{1, 0, 0, 0, 0, 0, 0, 0}, TensorType::kInt64, {1}), (TensorValue{1}));
  // Each value is exact in float16: 65504 is its largest finite value, 2^-14 its smallest normal
  // and 2^-24 its smallest subnormal. 3·2^-20 is a subnormal with two bits set, so rounding in
  // either direction would show.
  for (double v : {0.0, 1.0, -2.5, 65504.0, std::ldexp(1.0, -14), std::ldexp(1.0, -24), std::ldexp(3.0, -20)}) {
    auto back = convertBytesToObject(convertObjectToBytes(TensorValue(v), TensorType::kFloat16), TensorType::kFloat16, {1});
    EXPECT_DOUBLE_EQ(back.list()[0].asDouble(), v) << v;
  }
}

TEST(ByteConversion, RefusesWrongKindsTypesAndLengths) {
  using namespace ByteConversionUtils;
  // An int is refused for float32 and a double for int32. Only the message's opening words are
  // pinned, through rfind at position 0.
  EXPECT_EQ(messageOf<ArgumentError>([] { convertObjectToBytes(TensorValue(1), TensorType::kFloat32); }).rfind(
                "The input element is ", 0),
            0u);
  EXPECT_EQ(messageOf<ArgumentError>([] { convertObjectToBytes(TensorValue(1.0), TensorType::kInt32); }).rfind(
                "The input element is ", 0),
            0u);
  EXPECT_EQ(messageOf<ArgumentError>([] { convertObjectToBytes(TensorValue(1.0), TensorType::kString); }),
            "The input data tfliteType double is unsupported");
  // Decoding to bool is refused with a different error type from the encoding refusals above.
  EXPECT_EQ(messageOf<UnsupportedOperationError>([] { convertBytesToObject({1}, TensorType::kBool, {1}); }),
            "bool is not Supported.");
  // Five bytes do not fit the single four-byte float of shape {1}; only the error type is relied
  // on here.
  EXPECT_NE(messageOf<RangeError>([] { convertBytesToObject({1, 2, 3, 4, 5}, TensorType::kFloat32, {1}); }),
            "<no error>");
}

}  // namespace
}  // namespace kalvex::ml
