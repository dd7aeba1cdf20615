/*
 * Turns a ModelDef into a tree of FlatTables shaped as a TFLite model and finishes it as one
 * buffer tagged "TFL3". The with* helpers attach an operator's option table together with its
 * union type code. writeTfliteModel builds the pieces in a fixed order: constant buffers and
 * tensors first, then a deduplicated operator-code list and the operators that index into it, and
 * finally one subgraph and the root table.
 */
#include "tflite_writer.h"

#include <algorithm>
#include <cstring>

namespace model_training {
namespace {

// The type code tells readers how to parse the table, so every with* helper below pairs a code
// with a table of matching layout.
OperatorDef withOptions(OperatorDef op, std::uint8_t type, FlatTable options) {
  op.optionsType = type;
  op.options = std::move(options);
  return op;
}

}  // namespace

std::vector<std::uint8_t> floatBytes(const std::vector<float>& values) {
  std::vector<std::uint8_t> bytes(values.size() * 4);
  // The copy is skipped for empty input, because an empty vector's data() may be null; the bytes
  // keep host byte order.
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

std::vector<std::uint8_t> intBytes(const std::vector<std::int32_t>& values) {
  std::vector<std::uint8_t> bytes(values.size() * 4);
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

OperatorDef withFullyConnected(OperatorDef op, std::int8_t activation) {
  return withOptions(std::move(op), 8, FlatTable().scalar8(0, static_cast<std::uint8_t>(activation)));
}
OperatorDef withSoftmax(OperatorDef op, float beta) { return withOptions(std::move(op), 9, FlatTable().float32(0, beta)); }
OperatorDef withReshape(OperatorDef op, const std::vector<std::int32_t>& newShape) {
  return withOptions(std::move(op), 17, FlatTable().ints(0, newShape));
}
OperatorDef withGather(OperatorDef op, std::int32_t axis) { return withOptions(std::move(op), 23, FlatTable().int32(0, axis)); }
OperatorDef withReducer(OperatorDef op, bool keepDims) {
  return withOptions(std::move(op), 27, FlatTable().scalar8(0, keepDims ? 1 : 0));
}
OperatorDef withCast(OperatorDef op, std::int8_t from, std::int8_t to) {
  return withOptions(std::move(op), 37,
                     FlatTable().scalar8(0, static_cast<std::uint8_t>(from)).scalar8(1, static_cast<std::uint8_t>(to)));
}

OperatorDef withConcatenation(OperatorDef op, std::int32_t axis, std::int8_t activation) {
  return withOptions(std::move(op), 10, FlatTable().int32(0, axis).scalar8(1, static_cast<std::uint8_t>(activation)));
}

OperatorDef withConv2D(OperatorDef op, std::uint8_t padding, std::int32_t strideW, std::int32_t strideH, std::int8_t activation) {
  // Fields 4 and 5 set dilation to 1 in both directions; padding 0 means SAME and 1 means VALID.
  return withOptions(std::move(op), 1,
                     FlatTable().scalar8(0, padding).int32(1, strideW).int32(2, strideH).scalar8(3, static_cast<std::uint8_t>(activation))
                         .int32(4, 1).int32(5, 1));
}

std::vector<std::uint8_t> writeTfliteModel(const ModelDef& model) {
  // Buffer 0 is the customary empty buffer that activations point to.
  std::vector<FlatTable> buffers{FlatTable()};
  std::vector<FlatTable> tensors;
  for (const auto& t : model.tensors) {
    FlatTable tensor;
    tensor.ints(0, t.shape).scalar8(1, static_cast<std::uint8_t>(t.type)).string(3, t.name);
    // Activations keep buffer 0. Each constant gets a new buffer, numbered by the count before the
    // push: the first constant gets 1, the next 2.
    std::uint32_t buffer = 0;
    if (!t.data.empty()) {
      buffer = static_cast<std::uint32_t>(buffers.size());
      // The data starts on a 16-byte boundary in the file.
      buffers.push_back(FlatTable().bytes(0, t.data, 16));
    }
    tensor.scalar32(2, buffer);
    if (t.shapeSignature) tensor.ints(7, *t.shapeSignature);
    tensors.push_back(std::move(tensor));
  }

  // Codes are deduplicated by (code, custom) in order of first use. In the body of
  // make_test_models, CAST, GATHER and MEAN get indices 0, 1 and 2.
  std::vector<std::pair<std::int32_t, std::string>> codes;
  std::vector<FlatTable> operators;
  for (const auto& op : model.operators) {
    std::pair<std::int32_t, std::string> key{op.code, op.customCode};
    auto found = std::find(codes.begin(), codes.end(), key);
    if (found == codes.end()) found = codes.insert(codes.end(), key);
    FlatTable table;
    table.scalar32(0, static_cast<std::uint32_t>(found - codes.begin())).ints(1, op.inputs).ints(2, op.outputs);
    // The union's type code in field 3 goes with its table in field 4; both are left out when an
    // operator has no options.
    if (op.options) table.scalar8(3, op.optionsType).table(4, *op.options);
    operators.push_back(std::move(table));
  }
  std::vector<FlatTable> codeTables;
  for (const auto& [code, custom] : codes) {
    FlatTable table;
    // Codes above 127 do not fit the old byte; readers take the larger of the two fields.
    table.scalar8(0, static_cast<std::uint8_t>(std::min(code, 127))).scalar32(2, 1).int32(3, code);
    if (!custom.empty()) table.string(1, custom);
    codeTables.push_back(std::move(table));
  }

  FlatTable subgraph;
  // The model has one subgraph, named "main", holding every tensor and operator.
  subgraph.tables(0, std::move(tensors)).ints(1, model.inputs).ints(2, model.outputs).tables(3, std::move(operators)).string(4, "main");
  FlatTable root;
  root.scalar32(0, model.version)
      .tables(1, std::move(codeTables))
      .tables(2, {std::move(subgraph)})
      .string(3, model.description)
      .tables(4, std::move(buffers));
  return root.finish("TFL3");
}

}  // namespace model_training
