// The float32 kernels (with int32 indices) of the operators this runtime runs. Each kernel has a
// prepare step, which checks types and sets output shapes from input shapes, and an eval step.
#pragma once

#include <cstdint>

#include "runtime_tensor.h"

namespace tflite_runtime {

struct Kernel {
  const char* name;
  void (*prepare)(Node&);
  void (*eval)(Node&);
};

// The kernel of a builtin operator code, or null when this runtime does not run it.
const Kernel* findKernel(std::int32_t builtinCode);

}  // namespace tflite_runtime
