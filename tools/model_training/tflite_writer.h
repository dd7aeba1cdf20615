// Writes .tflite model files (file identifier "TFL3", schema version 3) from a plain
// description of tensors and operators. Used by the trainer and by the runtime's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flatbuffer_builder.h"

namespace model_training {

// Tensor type codes as stored in the file.
inline constexpr std::int8_t kFileFloat32 = 0;
inline constexpr std::int8_t kFileInt32 = 2;

// Builtin operator codes and their option-table type codes.
enum BuiltinOperator : std::int32_t {
  kOpAdd = 0,
  kOpConcatenation = 2,
  kOpConv2D = 3,
  kOpEmbeddingLookup = 7,
  kOpFullyConnected = 9,
  kOpLogistic = 14,
  kOpReshape = 22,
  kOpSoftmax = 25,
  kOpGather = 36,
  kOpMean = 40,
  kOpCast = 53,
  kOpSum = 74,
  kOpReduceMax = 82,
};

struct TensorDef {
  std::string name;
  std::int8_t type = kFileFloat32;
  std::vector<std::int32_t> shape;
  std::optional<std::vector<std::int32_t>> shapeSignature;  // -1 marks a dimension set at run time
  std::vector<std::uint8_t> data;                           // constant contents; empty for activations
};

struct OperatorDef {
  std::int32_t code = kOpAdd;
  std::vector<std::int32_t> inputs;
  std::vector<std::int32_t> outputs;
  std::uint8_t optionsType = 0;
  std::optional<FlatTable> options = std::nullopt;
  std::string customCode = {};
};

struct ModelDef {
  std::vector<TensorDef> tensors;
  std::vector<OperatorDef> operators;
  std::vector<std::int32_t> inputs;
  std::vector<std::int32_t> outputs;
  std::string description = "kalvex model_training";
  std::uint32_t version = 3;
};

std::vector<std::uint8_t> writeTfliteModel(const ModelDef& model);

std::vector<std::uint8_t> floatBytes(const std::vector<float>& values);
std::vector<std::uint8_t> intBytes(const std::vector<std::int32_t>& values);

// Option tables of the supported operators, with their type codes set on the operator.
OperatorDef withFullyConnected(OperatorDef op, std::int8_t activation);
OperatorDef withSoftmax(OperatorDef op, float beta);
OperatorDef withReshape(OperatorDef op, const std::vector<std::int32_t>& newShape);
OperatorDef withGather(OperatorDef op, std::int32_t axis);
OperatorDef withReducer(OperatorDef op, bool keepDims);
OperatorDef withCast(OperatorDef op, std::int8_t from, std::int8_t to);
OperatorDef withConcatenation(OperatorDef op, std::int32_t axis, std::int8_t activation);
// padding: SAME 0, VALID 1; dilation 1 in both directions.
OperatorDef withConv2D(OperatorDef op, std::uint8_t padding, std::int32_t strideW, std::int32_t strideH, std::int8_t activation);

}  // namespace model_training
