// The runtime's tensor, node and error types shared by the interpreter and the kernels.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model_file.h"
#include "tensorflowlite_c.h"

// The C interface's opaque tensor. Every supported element type is 4 bytes wide, so the values
// are 32-bit words, aligned for both float and int32 access. A constant's words are the model
// file's buffer itself, shared by every interpreter of the model: the weights are held once.
struct TfLiteTensor {
  TfLiteType type = kTfLiteNoType;
  std::vector<std::int32_t> shape;
  std::string name;
  bool constant = false;  // holds model weights, never resized, reallocated or written
  bool allocated = false;
  std::vector<std::uint32_t> storage;                         // the values of a tensor that is not constant
  std::shared_ptr<const std::uint32_t[]> weights;             // the values of a constant

  std::size_t elementCount() const;
  std::size_t byteSize() const { return elementCount() * 4; }
  const std::uint32_t* words() const { return constant ? weights.get() : storage.data(); }
  // Nothing writes a constant (the graph check refuses an operator that writes one and the C
  // interface refuses copies into one), so handing out its words unqualified is safe.
  std::uint32_t* words() { return constant ? const_cast<std::uint32_t*>(weights.get()) : storage.data(); }
  float* floats() { return reinterpret_cast<float*>(words()); }
  const float* floats() const { return reinterpret_cast<const float*>(words()); }
  std::int32_t* ints() { return reinterpret_cast<std::int32_t*>(words()); }
  const std::int32_t* ints() const { return reinterpret_cast<const std::int32_t*>(words()); }
};

namespace tflite_runtime {

// A failure to prepare or run the graph; the C interface turns it into status 1.
class RuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest tensor this runtime allocates (64 MiB of 4-byte elements); the models it serves are far
// smaller, and a damaged file must not make it reserve gigabytes.
inline constexpr std::size_t kMaxElements = std::size_t{1} << 24;

std::string shapeText(const std::vector<std::int32_t>& shape);

struct Kernel;

// One operator of the graph with the tensors it reads and writes.
struct Node {
  const Kernel* kernel = nullptr;
  std::string opName;
  OperatorSpec op;
  std::vector<TfLiteTensor>* tensors = nullptr;

  std::size_t inputCount() const { return op.inputs.size(); }
  bool hasInput(std::size_t i) const { return i < op.inputs.size() && op.inputs[i] >= 0; }
  TfLiteTensor& input(std::size_t i) const;
  TfLiteTensor& output(std::size_t i) const;
};

}  // namespace tflite_runtime
