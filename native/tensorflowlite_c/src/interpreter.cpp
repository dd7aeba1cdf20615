/*
 * Turns a parsed model file into runnable state: tensors with interface types, shapes and constant
 * weights, plus one node per operator bound to a kernel. The constructor also checks that
 * operators read only values already defined and write each tensor once. Callers then set input
 * shapes with resizeInput and call allocate, which lets kernels prepare in graph order and sizes
 * every tensor. Only then may they call invoke, which runs the kernels in that same order.
 */
#include "interpreter.h"

#include <algorithm>
#include <cstring>

namespace tflite_runtime {

std::size_t elementCountOf(const std::vector<std::int32_t>& shape) {
  // Saturates instead of wrapping, so a damaged shape is refused by the size limit.
  std::size_t count = 1;
  // Negative dimensions count as 0, and an empty shape gives 1. A product that would pass
  // kMaxElements stops at kMaxElements + 1 instead of wrapping.
  for (auto dim : shape) {
    auto d = static_cast<std::size_t>(std::max(dim, 0));
    if (d != 0 && count > kMaxElements / d) return kMaxElements + 1;
    count *= d;
  }
  return count;
}

std::string shapeText(const std::vector<std::int32_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
  return text + "]";
}

TfLiteTensor& Node::input(std::size_t i) const { return (*tensors)[static_cast<std::size_t>(op.inputs[i])]; }
TfLiteTensor& Node::output(std::size_t i) const { return (*tensors)[static_cast<std::size_t>(op.outputs[i])]; }

namespace {

TfLiteType interfaceType(std::int8_t fileType) {
  // Only float32 and int32 map to an interface type; every other file code gives no type, which
  // the constructor refuses.
  switch (static_cast<FileTensorType>(fileType)) {
    case FileTensorType::kFloat32: return kTfLiteFloat32;
    case FileTensorType::kInt32: return kTfLiteInt32;
    default: return kTfLiteNoType;
  }
}

}  // namespace
}  // namespace tflite_runtime

using namespace tflite_runtime;

std::size_t TfLiteTensor::elementCount() const { return elementCountOf(shape); }

TfLiteInterpreter::TfLiteInterpreter(const ModelFile& file)
    : tensors(file.tensors.size()), inputs(file.inputs), outputs(file.outputs) {
  for (std::size_t i = 0; i < file.tensors.size(); ++i) {
    const auto& desc = file.tensors[i];
    auto& tensor = tensors[i];
    tensor.type = interfaceType(desc.fileType);
    if (tensor.type == kTfLiteNoType) {
      throw RuntimeError("tensor " + std::to_string(i) + " (" + desc.name + ") has type code " +
                         std::to_string(desc.fileType) + ", which this runtime does not support");
    }
    tensor.shape = desc.shape;
    tensor.name = desc.name;
    const auto& data = file.buffers[desc.buffer];
    // A non-empty buffer makes the tensor a constant that is allocated from the start. An empty
    // buffer means the tensor waits for allocate.
    if (data.size != 0) {
      if (tensor.elementCount() > kMaxElements) throw RuntimeError("constant tensor " + desc.name + " is too large");
      // The file check made sure the buffer holds the whole tensor.
      tensor.constant = true;
      tensor.allocated = true;
      tensor.weights = data.words;
    }
  }
  // Each operator may read only constants, graph inputs and the outputs of earlier operators, and
  // each tensor is written once: shapes are then final when a later operator prepares.
  std::vector<bool> defined(tensors.size(), false);
  // Constants and graph inputs start out defined; the loop below adds each operator's outputs in
  // operator order.
  for (std::size_t i = 0; i < tensors.size(); ++i) defined[i] = tensors[i].constant;
  for (auto input : inputs) defined[static_cast<std::size_t>(input)] = true;
  for (std::size_t i = 0; i < file.operators.size(); ++i) {
    const auto& op = file.operators[i];
    for (auto input : op.inputs) {
      // Negative input indices are skipped, as they mark an absent optional input.
      if (input >= 0 && !defined[static_cast<std::size_t>(input)]) {
        throw RuntimeError("operator " + std::to_string(i) + " reads tensor " + std::to_string(input) +
                           " before any operator writes it");
      }
    }
    for (auto output : op.outputs) {
      // A second writer is refused, including one that targets a constant or a graph input, such
      // as two operators both writing tensor 5.
      if (defined[static_cast<std::size_t>(output)]) {
        throw RuntimeError("operator " + std::to_string(i) + " writes tensor " + std::to_string(output) +
                           ", which already holds a value");
      }
      defined[static_cast<std::size_t>(output)] = true;
    }
    Node node;
    // Custom operators never get a kernel here, so any custom code is refused below.
    node.kernel = op.customCode.empty() ? findKernel(op.builtinCode) : nullptr;
    if (!node.kernel) {
      throw RuntimeError("operator " + std::to_string(i) + " has " +
                         (op.customCode.empty() ? "builtin code " + std::to_string(op.builtinCode)
                                                  : "custom code \"" + op.customCode + "\"") +
                         ", which this runtime does not support");
    }
    node.opName = node.kernel->name;
    node.op = op;
    // Kernels reach their tensors through this pointer into the interpreter's own vector.
    node.tensors = &tensors;
    nodes.push_back(std::move(node));
  }
}

void TfLiteInterpreter::resizeInput(std::int32_t index, std::vector<std::int32_t> shape) {
  if (index < 0 || static_cast<std::size_t>(index) >= inputs.size()) {
    throw RuntimeError("input index " + std::to_string(index) + " out of range");
  }
  for (auto dim : shape) {
    if (dim < 0) throw RuntimeError("negative dimension in " + shapeText(shape));
  }
  auto& tensor = tensors[static_cast<std::size_t>(inputs[static_cast<std::size_t>(index)])];
  if (tensor.constant) throw RuntimeError("input " + std::to_string(index) + " is a constant tensor");
  tensor.shape = std::move(shape);
  // A new input shape invalidates every non-constant tensor and the whole allocation, so invoke
  // fails until allocate runs again.
  allocated = false;
  for (auto& t : tensors) {
    if (!t.constant) t.allocated = false;
  }
}

void TfLiteInterpreter::allocate() {
  // The flag is cleared first, so a failure in prepare or in sizing leaves invoke refused.
  allocated = false;
  // Kernels prepare in operator order, so each sees input shapes already settled by earlier
  // operators before the tensors are sized below.
  for (auto& node : nodes) node.kernel->prepare(node);
  for (auto& tensor : tensors) {
    if (tensor.constant) continue;
    std::size_t count = tensor.elementCount();
    if (count > kMaxElements) throw RuntimeError("tensor " + tensor.name + " " + shapeText(tensor.shape) + " is too large");
    // Storage is refilled with zeros on every allocate, one entry per element.
    tensor.storage.assign(count, 0);
    tensor.allocated = true;
  }
  allocated = true;
}

void TfLiteInterpreter::invoke() {
  if (!allocated) throw RuntimeError("invoke called before the tensors were allocated");
  for (auto& node : nodes) node.kernel->eval(node);
}
