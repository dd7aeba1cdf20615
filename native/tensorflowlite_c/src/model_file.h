// The parts of a .tflite file (schema version 3) that this runtime runs: the first subgraph's
// tensors, operators, inputs and outputs, the operator codes and the constant buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tflite_runtime {

// Tensor type codes as stored in the file.
enum class FileTensorType : std::int8_t { kFloat32 = 0, kFloat16 = 1, kInt32 = 2, kUInt8 = 3, kInt64 = 4 };

struct TensorSpec {
  std::string name;
  std::int8_t fileType = 0;
  std::vector<std::int32_t> shape;
  std::uint32_t buffer = 0;
};

// The builtin options the supported operators read; unset ones keep the schema's defaults.
struct OperatorOptions {
  std::int8_t fusedActivation = 0;  // NONE 0, RELU 1, RELU_N1_TO_1 2, RELU6 3, TANH 4
  bool keepNumDims = false;         // FULLY_CONNECTED
  float beta = 1.0f;                // SOFTMAX
  bool hasNewShape = false;         // RESHAPE given its shape as an option
  std::vector<std::int32_t> newShape;
  std::int32_t axis = 0;            // GATHER, CONCATENATION
  std::int32_t batchDims = 0;
  bool keepDims = false;            // MEAN, SUM, REDUCE_MAX
  std::uint8_t weightsFormat = 0;
  std::uint8_t padding = 0;         // CONV_2D: SAME 0, VALID 1
  std::int32_t strideW = 1, strideH = 1;
  std::int32_t dilationW = 1, dilationH = 1;
};

struct OperatorSpec {
  std::int32_t builtinCode = 0;
  std::int32_t version = 1;
  std::string customCode;
  std::vector<std::int32_t> inputs;  // -1 marks an omitted optional input
  std::vector<std::int32_t> outputs;
  OperatorOptions options;
};

// A constant buffer of the file, copied once into 32-bit words (aligned for float and int32
// reads) and shared with the interpreters that use it.
struct ConstantBuffer {
  std::size_t size = 0;  // in bytes
  std::shared_ptr<const std::uint32_t[]> words;
};

struct ModelFile {
  std::vector<TensorSpec> tensors;
  std::vector<OperatorSpec> operators;
  std::vector<std::int32_t> inputs;
  std::vector<std::int32_t> outputs;
  std::vector<ConstantBuffer> buffers;
};

// Reads and checks a model file; raises FlatBufferError with the reason when it is malformed.
ModelFile readModelFile(std::span<const std::uint8_t> bytes);

// Bytes per element of a file tensor type, or 0 when this runtime does not know it.
std::size_t fileTypeWidth(std::int8_t fileType);

}  // namespace tflite_runtime
