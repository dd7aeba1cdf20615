// The runtime's tensor, node and error types shared by the interpreter and the kernels.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "model_file.h"
#include "tensorflowlite_c.h"

// The C interface's opaque tensor. Every supported element type is 4 bytes wide, so the storage
// is a vector of 32-bit words, aligned for both float and int32 access.
struct TfLiteTensor {
  TfLiteType type = kTfLiteNoType;
  std::vector<std::int32_t> shape;
  std::string name;
  bool constant = false;  // holds model weights, never resized or reallocated
  bool allocated = false;
  std::vector<std::uint32_t> storage;

  std::size_t elementCount() const;
  std::size_t byteSize() const { return elementCount() * 4; }
  float* floats() { return reinterpret_cast<float*>(storage.data()); }
  const float* floats() const { return reinterpret_cast<const float*>(storage.data()); }
  std::int32_t* ints() { return reinterpret_cast<std::int32_t*>(storage.data()); }
  const std::int32_t* ints() const { return reinterpret_cast<const std::int32_t*>(storage.data()); }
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
