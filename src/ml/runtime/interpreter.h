// An interpreter of one model: the classifiers resize its input to each row, allocate and run.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "ml/runtime/tensor.h"
#include "ml/runtime/tensor_value.h"
#include "tensorflowlite_c.h"

namespace kalvex::ml {

class Interpreter {
 public:
  // Creates the model, the interpreter and its tensors, then releases the model (the interpreter
  // keeps what it needs). ArgumentError "Unable to create model from buffer" or
  // "Unable to create interpreter.", StateError "failed precondition" when allocation fails.
  static Interpreter fromBuffer(std::span<const std::uint8_t> bytes);

  Interpreter(Interpreter&& other) noexcept;
  Interpreter& operator=(Interpreter&& other) noexcept;
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;
  ~Interpreter();

  void allocateTensors();
  void invoke();
  std::vector<Tensor> getInputTensors() const;
  std::vector<Tensor> getOutputTensors() const;
  // Changes input `index` to `shape`; the tensors must be allocated again before the next run.
  void resizeInputTensor(std::int32_t index, const Shape& shape);

  // Runs one input into output 0.
  void run(const TensorValue& input, TensorValue& output);
  // Resizes each list input to its shape (on every run), allocates, copies the inputs in, invokes
  // and copies every output into the holder under its index.
  void runForMultipleInputs(const std::vector<TensorValue>& inputs, std::map<int, TensorValue*>& outputs);

  bool allocated() const { return allocated_; }
  std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(handle_); }

 private:
  explicit Interpreter(TfLiteInterpreter* handle) : handle_(handle) {}
  TfLiteInterpreter* handle_;
  bool allocated_ = false;
};

}  // namespace kalvex::ml
