// The graph of one model, ready to run: its tensors (constants filled from the file), its nodes
// bound to kernels, and the allocation state that an input resize clears.
#pragma once

#include <memory>
#include <vector>

#include "kernels.h"
#include "model_file.h"
#include "runtime_tensor.h"

// The C interface's model: the checked file contents. The interpreters made from it share its
// constant buffers, so they outlive it and the weights are not copied again.
struct TfLiteModel {
  std::shared_ptr<const tflite_runtime::ModelFile> file;
};

struct TfLiteInterpreter {
  // Raises RuntimeError when the model uses an operator or tensor type this runtime lacks.
  explicit TfLiteInterpreter(const tflite_runtime::ModelFile& file);

  void resizeInput(std::int32_t index, std::vector<std::int32_t> shape);
  void allocate();  // propagates shapes, sizes and zero-fills every non-constant tensor
  void invoke();

  std::vector<TfLiteTensor> tensors;  // never resized after construction: handles stay valid
  std::vector<tflite_runtime::Node> nodes;
  std::vector<std::int32_t> inputs;
  std::vector<std::int32_t> outputs;
  bool allocated = false;
};
