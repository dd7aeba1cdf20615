// The exported C functions: each catches every failure at the boundary, records its message for
// TfLiteKalvexLastError and the standard error stream, and answers a status or null.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "flatbuffer_reader.h"
#include "interpreter.h"
#include "model_file.h"
#include "tensorflowlite_c.h"

using namespace tflite_runtime;

namespace {

// Each thread has its own message. It is cleared at the start of every guarded call, so it is
// empty after a successful one, while the unguarded getters leave it untouched.
thread_local std::string lastError;

void fail(const std::string& message) {
  lastError = message;
  std::fprintf(stderr, "ERROR: %s\n", message.c_str());
}

// Runs `body`; any failure becomes `onFailure` with its message recorded.
template <typename Result, typename Body>
Result guarded(Result onFailure, Body body) {
  // std::bad_alloc is caught first because it also derives from std::exception; this way it gets a
  // fixed message. Both branches fall through to return onFailure.
  try {
    lastError.clear();
    return body();
  } catch (const std::bad_alloc&) {
    fail("out of memory");
  } catch (const std::exception& e) {
    fail(e.what());
  }
  return onFailure;
}

bool validInput(const TfLiteInterpreter* interpreter, int32_t index) {
  // The sign test comes before the cast, so -1 is refused instead of wrapping to a huge index.
  return interpreter && index >= 0 && static_cast<std::size_t>(index) < interpreter->inputs.size();
}

bool validOutput(const TfLiteInterpreter* interpreter, int32_t index) {
  return interpreter && index >= 0 && static_cast<std::size_t>(index) < interpreter->outputs.size();
}

}  // namespace

extern "C" {

TfLiteModel* TfLiteModelCreate(const void* model_data, size_t model_size) {
  return guarded<TfLiteModel*>(nullptr, [&]() -> TfLiteModel* {
    // Null bytes are refused here; any throw while the file is read also turns into a null model.
    if (!model_data) throw FlatBufferError("no model bytes");
    auto bytes = std::span(static_cast<const std::uint8_t*>(model_data), model_size);
    auto file = std::make_shared<const ModelFile>(readModelFile(bytes));
    return new TfLiteModel{std::move(file)};
  });
}

void TfLiteModelDelete(TfLiteModel* model) { delete model; }

// The options argument is never read, so null and non-null options behave the same.
TfLiteInterpreter* TfLiteInterpreterCreate(const TfLiteModel* model, const TfLiteInterpreterOptions*) {
  return guarded<TfLiteInterpreter*>(nullptr, [&]() -> TfLiteInterpreter* {
    if (!model) throw RuntimeError("no model");
    return new TfLiteInterpreter(*model->file);
  });
}

void TfLiteInterpreterDelete(TfLiteInterpreter* interpreter) { delete interpreter; }

int32_t TfLiteInterpreterGetInputTensorCount(const TfLiteInterpreter* interpreter) {
  return interpreter ? static_cast<int32_t>(interpreter->inputs.size()) : 0;
}

TfLiteTensor* TfLiteInterpreterGetInputTensor(const TfLiteInterpreter* interpreter, int32_t input_index) {
  if (!validInput(interpreter, input_index)) return nullptr;
  // The C signature takes a const interpreter yet hands out a writable input tensor, so constness
  // is cast away. The input index is mapped through inputs to the tensor's position in tensors.
  auto& tensors = const_cast<TfLiteInterpreter*>(interpreter)->tensors;
  return &tensors[static_cast<std::size_t>(interpreter->inputs[static_cast<std::size_t>(input_index)])];
}

int32_t TfLiteInterpreterGetOutputTensorCount(const TfLiteInterpreter* interpreter) {
  return interpreter ? static_cast<int32_t>(interpreter->outputs.size()) : 0;
}

const TfLiteTensor* TfLiteInterpreterGetOutputTensor(const TfLiteInterpreter* interpreter, int32_t output_index) {
  if (!validOutput(interpreter, output_index)) return nullptr;
  return &interpreter->tensors[static_cast<std::size_t>(interpreter->outputs[static_cast<std::size_t>(output_index)])];
}

TfLiteStatus TfLiteInterpreterResizeInputTensor(TfLiteInterpreter* interpreter, int32_t input_index,
                                                const int* input_dims, int32_t input_dims_size) {
  return guarded(kTfLiteError, [&] {
    if (!interpreter) throw RuntimeError("no interpreter");
    // A zero count with null dims is accepted and gives an empty shape. A negative count, or null
    // dims with a positive count, is refused before the vector is built from the pointer range.
    if (input_dims_size < 0 || (input_dims_size > 0 && !input_dims)) throw RuntimeError("bad dimensions");
    interpreter->resizeInput(input_index, std::vector<std::int32_t>(input_dims, input_dims + input_dims_size));
    return kTfLiteOk;
  });
}

TfLiteStatus TfLiteInterpreterAllocateTensors(TfLiteInterpreter* interpreter) {
  return guarded(kTfLiteError, [&] {
    if (!interpreter) throw RuntimeError("no interpreter");
    interpreter->allocate();
    return kTfLiteOk;
  });
}

TfLiteStatus TfLiteInterpreterInvoke(TfLiteInterpreter* interpreter) {
  return guarded(kTfLiteError, [&] {
    if (!interpreter) throw RuntimeError("no interpreter");
    interpreter->invoke();
    return kTfLiteOk;
  });
}

// The plain getters are not guarded. A null tensor gives the empty result (no type, no dimensions,
// 0 bytes, "") and records no message.
TfLiteType TfLiteTensorType(const TfLiteTensor* tensor) { return tensor ? tensor->type : kTfLiteNoType; }

int32_t TfLiteTensorNumDims(const TfLiteTensor* tensor) {
  return tensor ? static_cast<int32_t>(tensor->shape.size()) : 0;
}

int32_t TfLiteTensorDim(const TfLiteTensor* tensor, int32_t dim_index) {
  // An index outside the shape answers 0, the same as a null tensor.
  if (!tensor || dim_index < 0 || static_cast<std::size_t>(dim_index) >= tensor->shape.size()) return 0;
  return tensor->shape[static_cast<std::size_t>(dim_index)];
}

size_t TfLiteTensorByteSize(const TfLiteTensor* tensor) { return tensor ? tensor->byteSize() : 0; }

void* TfLiteTensorData(const TfLiteTensor* tensor) {
  // Returns null until allocate has run, and again after a resize until the next allocate.
  // Constant tensors count as allocated from construction.
  if (!tensor || !tensor->allocated) return nullptr;
  return const_cast<std::uint32_t*>(tensor->words());
}

const char* TfLiteTensorName(const TfLiteTensor* tensor) { return tensor ? tensor->name.c_str() : ""; }

TfLiteStatus TfLiteTensorCopyFromBuffer(TfLiteTensor* tensor, const void* input_data, size_t input_data_size) {
  return guarded(kTfLiteError, [&] {
    if (!tensor || !tensor->allocated) throw RuntimeError("tensor is not allocated");
    // Constant tensors are refused so their weights cannot be overwritten through an input handle.
    if (tensor->constant) throw RuntimeError("tensor " + tensor->name + " is constant");
    if (input_data_size != tensor->byteSize()) {
      throw RuntimeError("copy of " + std::to_string(input_data_size) + " bytes into tensor " + tensor->name + " of " +
                         std::to_string(tensor->byteSize()) + " bytes");
    }
    // memcpy is skipped for zero bytes: an empty storage may have a null data pointer, and memcpy
    // with null is undefined even for length 0.
    if (input_data_size > 0) std::memcpy(tensor->storage.data(), input_data, input_data_size);
    return kTfLiteOk;
  });
}

TfLiteStatus TfLiteTensorCopyToBuffer(const TfLiteTensor* output_tensor, void* output_data, size_t output_data_size) {
  return guarded(kTfLiteError, [&] {
    if (!output_tensor || !output_tensor->allocated) throw RuntimeError("tensor is not allocated");
    if (output_data_size != output_tensor->byteSize()) {
      throw RuntimeError("copy of tensor " + output_tensor->name + " of " + std::to_string(output_tensor->byteSize()) +
                         " bytes into " + std::to_string(output_data_size) + " bytes");
    }
    if (output_data_size > 0) std::memcpy(output_data, output_tensor->words(), output_data_size);
    return kTfLiteOk;
  });
}

// The pointer stays valid until the same thread's next guarded call changes the message.
const char* TfLiteKalvexLastError(void) { return lastError.c_str(); }

}  // extern "C"
