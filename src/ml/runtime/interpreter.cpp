/*
 * Owns one runtime interpreter handle and drives it. fromBuffer builds the interpreter from model
 * bytes, and resizeInputTensor marks it unallocated. runForMultipleInputs resizes list inputs,
 * allocates when needed, copies inputs in through Tensor::setTo, invokes, and copies each output
 * out through Tensor::copyTo. The allocated_ flag is the state these calls share: allocateTensors
 * sets it, resizing clears it, and invoke refuses to run while it is false.
 */
#include "ml/runtime/interpreter.h"

#include <utility>

#include "ml/ml_errors.h"
#include "ml/runtime/model.h"
#include "ml/runtime/tflite_library.h"

namespace kalvex::ml {
namespace {

// Message of the StateError raised whenever a runtime call returns a status other than kTfLiteOk.
constexpr const char* kFailedPrecondition = "failed precondition";

}  // namespace

Interpreter Interpreter::fromBuffer(std::span<const std::uint8_t> bytes) {
  Model model = Model::fromBuffer(bytes);
  TfLiteInterpreter* handle = tflitelib().interpreterCreate(model.handle(), nullptr);
  if (handle == nullptr) {
    model.deleteModel();
    throw ArgumentError("Unable to create interpreter.");
  }
  // The handle is wrapped before allocating, so if allocateTensors throws, the local interpreter's
  // destructor deletes the handle.
  Interpreter interpreter(handle);
  model.deleteModel();
  interpreter.allocateTensors();
  return interpreter;
}

// The source's handle is set to null so its destructor deletes nothing, and ownership passes whole
// to the new object.
Interpreter::Interpreter(Interpreter&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), allocated_(other.allocated_) {}

Interpreter& Interpreter::operator=(Interpreter&& other) noexcept {
  if (this != &other) {
    if (handle_) tflitelib().interpreterDelete(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    allocated_ = other.allocated_;
  }
  return *this;
}

Interpreter::~Interpreter() {
  if (handle_) tflitelib().interpreterDelete(handle_);
}

void Interpreter::allocateTensors() {
  if (tflitelib().allocateTensors(handle_) != kTfLiteOk) throw StateError(kFailedPrecondition);
  allocated_ = true;
}

void Interpreter::invoke() {
  if (!allocated_) throw StateError("Interpreter not allocated.");
  if (tflitelib().invoke(handle_) != kTfLiteOk) throw StateError(kFailedPrecondition);
}

std::vector<Tensor> Interpreter::getInputTensors() const {
  std::vector<Tensor> tensors;
  auto count = tflitelib().inputTensorCount(handle_);
  for (std::int32_t i = 0; i < count; ++i) tensors.emplace_back(tflitelib().inputTensor(handle_, i));
  return tensors;
}

std::vector<Tensor> Interpreter::getOutputTensors() const {
  std::vector<Tensor> tensors;
  auto count = tflitelib().outputTensorCount(handle_);
  for (std::int32_t i = 0; i < count; ++i) {
    // The wrapper writes through no output handle; the C interface hands them out read-only.
    tensors.emplace_back(const_cast<TfLiteTensor*>(tflitelib().outputTensor(handle_, i)));
  }
  return tensors;
}

void Interpreter::resizeInputTensor(std::int32_t index, const Shape& shape) {
  std::vector<int> dims(shape.begin(), shape.end());
  if (tflitelib().resizeInputTensor(handle_, index, dims.data(), static_cast<std::int32_t>(dims.size())) != kTfLiteOk) {
    throw StateError(kFailedPrecondition);
  }
  allocated_ = false;
}

void Interpreter::run(const TensorValue& input, TensorValue& output) {
  std::map<int, TensorValue*> outputs{{0, &output}};
  runForMultipleInputs({input}, outputs);
}

void Interpreter::runForMultipleInputs(const std::vector<TensorValue>& inputs, std::map<int, TensorValue*>& outputs) {
  if (inputs.empty()) throw ArgumentError("Input error: Inputs should not be null or empty.");
  if (outputs.empty()) throw ArgumentError("Input error: Outputs should not be null or empty.");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Every list input is resized to its own shape, e.g. [[3.0, 5.0, 7.0]] to [1, 3]. Resizing
    // clears allocated_, so the tensors are allocated again on each such run, while a byte input
    // keeps the tensor's current shape.
    if (!inputs[i].isBytes()) resizeInputTensor(static_cast<std::int32_t>(i), Tensor::computeShapeOf(inputs[i]));
  }
  if (!allocated_) allocateTensors();
  auto inputTensors = getInputTensors();
  if (inputs.size() > inputTensors.size()) {
    throw ArgumentError("Input error: " + std::to_string(inputs.size()) + " inputs for a model with " +
                        std::to_string(inputTensors.size()));
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) inputTensors[i].setTo(inputs[i]);
  invoke();
  auto outputTensors = getOutputTensors();
  // Each output index needs a non-null holder. Because run supplies only index 0, it raises
  // ArgumentError for a model with a second output, and holders under indices past the output
  // count are ignored.
  for (std::size_t i = 0; i < outputTensors.size(); ++i) {
    auto holder = outputs.find(static_cast<int>(i));
    if (holder == outputs.end() || holder->second == nullptr) {
      throw ArgumentError("Output error: no holder for output " + std::to_string(i));
    }
    outputTensors[i].copyTo(*holder->second);
  }
}

}  // namespace kalvex::ml
