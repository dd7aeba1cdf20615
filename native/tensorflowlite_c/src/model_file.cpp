/*
 * Parses a model flat buffer into a ModelFile: it checks the schema version, copies every buffer
 * into word-aligned shared storage, resolves each operator's code entry, and reads the tensors,
 * inputs, outputs and operators of the first subgraph only. Each buffer, tensor and opcode index
 * read from the file is range-checked, and each tensor's dims and non-empty buffer size are
 * checked against its type width. Operator options are decoded by their options type, with schema
 * defaults for absent fields. Malformed content throws FlatBufferError.
 */
#include "model_file.h"

#include <algorithm>
#include <cstring>

#include "flatbuffer_reader.h"

namespace tflite_runtime {
namespace {

// Field ids of the public schema.
namespace model_field { enum { kVersion = 0, kOperatorCodes = 1, kSubgraphs = 2, kBuffers = 4 }; }
namespace code_field { enum { kDeprecatedBuiltin = 0, kCustom = 1, kVersion = 2, kBuiltin = 3 }; }
namespace subgraph_field { enum { kTensors = 0, kInputs = 1, kOutputs = 2, kOperators = 3 }; }
namespace tensor_field { enum { kShape = 0, kType = 1, kBuffer = 2, kName = 3 }; }
namespace operator_field { enum { kOpcode = 0, kInputs = 1, kOutputs = 2, kOptionsType = 3, kOptions = 4 }; }
namespace buffer_field { enum { kData = 0, kOffset = 1 }; }
namespace options_type {
enum { kConv2D = 1, kFullyConnected = 8, kSoftmax = 9, kConcatenation = 10, kReshape = 17, kGather = 23, kReducer = 27 };
}

constexpr std::uint32_t kSchemaVersion = 3;

// Reads a vector of 4-byte elements as int32 values.
std::vector<std::int32_t> intVector(const FlatBufferTable& table, int field) {
  auto vector = table.vector(field, 4);
  std::vector<std::int32_t> values(vector.size());
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = vector.scalar<std::int32_t>(i);
  return values;
}

// Starts from OperatorOptions defaults and returns them unchanged when the operator has no options
// table; the options type byte chooses how fields of that table are read.
OperatorOptions readOptions(const FlatBufferTable& op) {
  OperatorOptions options;
  FlatBufferTable table(op);
  if (!op.table(operator_field::kOptions, table)) return options;
  switch (op.scalar<std::uint8_t>(operator_field::kOptionsType, 0)) {
    case options_type::kConv2D:
      options.padding = table.scalar<std::uint8_t>(0, 0);
      options.strideW = table.scalar<std::int32_t>(1, 0);
      options.strideH = table.scalar<std::int32_t>(2, 0);
      options.fusedActivation = table.scalar<std::int8_t>(3, 0);
      // Dilations default to 1 so that an absent field means no dilation.
      options.dilationW = table.scalar<std::int32_t>(4, 1);
      options.dilationH = table.scalar<std::int32_t>(5, 1);
      break;
    case options_type::kFullyConnected:
      options.fusedActivation = table.scalar<std::int8_t>(0, 0);
      options.weightsFormat = table.scalar<std::uint8_t>(1, 0);
      options.keepNumDims = table.scalar<std::uint8_t>(2, 0) != 0;
      break;
    case options_type::kSoftmax:
      // Beta defaults to 1, giving the plain softmax.
      options.beta = table.scalar<float>(0, 1.0f);
      break;
    case options_type::kReshape:
      // hasNewShape tells an absent shape from an empty one, which is a scalar target.
      options.hasNewShape = table.has(0);
      options.newShape = intVector(table, 0);
      break;
    case options_type::kGather:
      options.axis = table.scalar<std::int32_t>(0, 0);
      options.batchDims = table.scalar<std::int32_t>(1, 0);
      break;
    case options_type::kConcatenation:
      options.axis = table.scalar<std::int32_t>(0, 0);
      options.fusedActivation = table.scalar<std::int8_t>(1, 0);
      break;
    case options_type::kReducer:
      options.keepDims = table.scalar<std::uint8_t>(0, 0) != 0;
      break;
    default:
      break;  // options of operators this runtime does not run, or that carry nothing it needs
  }
  return options;
}

// -1 passes only when optional, marking an absent operator input; otherwise the index must be
// below count, so index 5 of 5 tensors throws.
void checkIndex(std::int32_t index, std::size_t count, bool optional, const char* what) {
  if ((optional && index == -1) || (index >= 0 && static_cast<std::size_t>(index) < count)) return;
  throw FlatBufferError(std::string(what) + " index " + std::to_string(index) + " out of range");
}

}  // namespace

// Bytes per element of a file tensor type; types not listed give 0, which skips the buffer length
// check below.
std::size_t fileTypeWidth(std::int8_t fileType) {
  switch (static_cast<FileTensorType>(fileType)) {
    case FileTensorType::kFloat32:
    case FileTensorType::kInt32: return 4;
    case FileTensorType::kFloat16: return 2;
    case FileTensorType::kUInt8: return 1;
    case FileTensorType::kInt64: return 8;
  }
  return 0;
}

ModelFile readModelFile(std::span<const std::uint8_t> bytes) {
  FlatBufferTable root = rootTable(bytes, "TFL3");
  auto version = root.scalar<std::uint32_t>(model_field::kVersion, 0);
  if (version != kSchemaVersion) {
    throw FlatBufferError("schema version " + std::to_string(version) + " is not 3");
  }
  ModelFile model;

  auto buffers = root.vector(model_field::kBuffers, 4);
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    auto buffer = buffers.table(i);
    // Only offsets of 0 or 1 are accepted, and the data is then read from the inline vector.
    if (buffer.scalar<std::uint64_t>(buffer_field::kOffset, 0) > 1) {
      throw FlatBufferError("buffers stored outside the flat buffer are not supported");
    }
    auto data = buffer.vector(buffer_field::kData, 1).raw();
    ConstantBuffer constant{data.size(), nullptr};
    // An empty buffer keeps size 0 and null words.
    if (!data.empty()) {
      // Left uninitialised but for the last word: the copy writes all the rest.
      auto words = std::make_shared_for_overwrite<std::uint32_t[]>((data.size() + 3) / 4);
      // For 10 bytes, 3 words are made; word 2 is zeroed first, then the copy fills bytes 0 to 9,
      // so bytes 10 and 11 stay 0. Zeroing after the copy would erase data.
      words[(data.size() + 3) / 4 - 1] = 0;
      std::memcpy(words.get(), data.data(), data.size());
      constant.words = std::move(words);
    }
    model.buffers.push_back(std::move(constant));
  }

  struct Code { std::int32_t builtin; std::int32_t version; std::string custom; };
  std::vector<Code> codes;
  auto codeTables = root.vector(model_field::kOperatorCodes, 4);
  for (std::size_t i = 0; i < codeTables.size(); ++i) {
    auto code = codeTables.table(i);
    // Old files carry the code only in the deprecated byte; new ones in both.
    std::int32_t builtin = std::max<std::int32_t>(code.scalar<std::int8_t>(code_field::kDeprecatedBuiltin, 0),
                                                  code.scalar<std::int32_t>(code_field::kBuiltin, 0));
    // Each field defaults to 0 when absent, so max takes the one that is set: 25 in the byte and 0
    // in the int gives 25. The version defaults to 1.
    codes.push_back({builtin, code.scalar<std::int32_t>(code_field::kVersion, 1), code.string(code_field::kCustom)});
  }

  auto subgraphs = root.vector(model_field::kSubgraphs, 4);
  // Only subgraph 0 is read; any others are ignored.
  if (subgraphs.size() == 0) throw FlatBufferError("the model has no subgraph");
  auto subgraph = subgraphs.table(0);

  auto tensors = subgraph.vector(subgraph_field::kTensors, 4);
  for (std::size_t i = 0; i < tensors.size(); ++i) {
    auto table = tensors.table(i);
    TensorSpec tensor;
    tensor.name = table.string(tensor_field::kName);
    tensor.fileType = table.scalar<std::int8_t>(tensor_field::kType, 0);
    tensor.shape = intVector(table, tensor_field::kShape);
    tensor.buffer = table.scalar<std::uint32_t>(tensor_field::kBuffer, 0);
    if (tensor.buffer >= model.buffers.size()) {
      throw FlatBufferError("tensor " + std::to_string(i) + " names buffer " + std::to_string(tensor.buffer) +
                            " of " + std::to_string(model.buffers.size()));
    }
    // Each dim is below 2^31 and the product is capped at 2^40 after every step, so the 64-bit
    // count cannot overflow before the check.
    std::uint64_t elements = 1;
    for (auto dim : tensor.shape) {
      if (dim < 0) throw FlatBufferError("tensor " + std::to_string(i) + " has a negative dimension");
      elements *= static_cast<std::uint64_t>(dim);
      if (elements > (std::uint64_t{1} << 40)) throw FlatBufferError("tensor " + std::to_string(i) + " is too large");
    }
    const auto& data = model.buffers[tensor.buffer];
    std::size_t width = fileTypeWidth(tensor.fileType);
    // A buffer that is present must hold the whole tensor: shape [3,4] of float32 needs 48 bytes.
    // An empty buffer or an unknown width skips the check.
    if (data.size != 0 && width != 0 && data.size < elements * width) {
      throw FlatBufferError("buffer of tensor " + std::to_string(i) + " is shorter than the tensor");
    }
    model.tensors.push_back(std::move(tensor));
  }

  model.inputs = intVector(subgraph, subgraph_field::kInputs);
  model.outputs = intVector(subgraph, subgraph_field::kOutputs);
  // Graph inputs and outputs must name real tensors; -1 is rejected here.
  for (auto index : model.inputs) checkIndex(index, model.tensors.size(), false, "input tensor");
  for (auto index : model.outputs) checkIndex(index, model.tensors.size(), false, "output tensor");

  auto operators = subgraph.vector(subgraph_field::kOperators, 4);
  for (std::size_t i = 0; i < operators.size(); ++i) {
    auto table = operators.table(i);
    OperatorSpec op;
    auto opcode = table.scalar<std::uint32_t>(operator_field::kOpcode, 0);
    // The opcode indexes the operator code table read above.
    if (opcode >= codes.size()) throw FlatBufferError("operator " + std::to_string(i) + " names a missing operator code");
    op.builtinCode = codes[opcode].builtin;
    op.version = codes[opcode].version;
    op.customCode = codes[opcode].custom;
    op.inputs = intVector(table, operator_field::kInputs);
    op.outputs = intVector(table, operator_field::kOutputs);
    // Operator inputs may be -1 for an absent optional input; outputs may not.
    for (auto index : op.inputs) checkIndex(index, model.tensors.size(), true, "operator input");
    for (auto index : op.outputs) checkIndex(index, model.tensors.size(), false, "operator output");
    op.options = readOptions(table);
    model.operators.push_back(std::move(op));
  }
  return model;
}

}  // namespace tflite_runtime
