// Small helpers over the C interface shared by the runtime's tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tensorflowlite_c.h"

namespace tflite_test {

inline std::vector<std::uint8_t> readFixture(const std::string& name) {
  // Built step by step: GCC 12 at -O2 warns falsely on a chained concatenation here.
  std::string path = TFLITE_FIXTURES;
  path += '/';
  path += name;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct ModelDeleter {
  void operator()(TfLiteModel* m) const { TfLiteModelDelete(m); }
};
struct InterpreterDeleter {
  void operator()(TfLiteInterpreter* i) const { TfLiteInterpreterDelete(i); }
};
using ModelPtr = std::unique_ptr<TfLiteModel, ModelDeleter>;
using InterpreterPtr = std::unique_ptr<TfLiteInterpreter, InterpreterDeleter>;

inline ModelPtr makeModel(const std::vector<std::uint8_t>& bytes) {
  return ModelPtr(TfLiteModelCreate(bytes.data(), bytes.size()));
}

// An interpreter over the bytes, or null; the model is deleted at once, as the service does.
inline InterpreterPtr makeInterpreter(const std::vector<std::uint8_t>& bytes) {
  ModelPtr model = makeModel(bytes);
  if (!model) return nullptr;
  return InterpreterPtr(TfLiteInterpreterCreate(model.get(), nullptr));
}

// Resizes input 0 to [1, n], allocates, copies the row in and invokes; the status of the first
// step that fails.
inline TfLiteStatus runRow(TfLiteInterpreter* interpreter, const std::vector<float>& row) {
  int dims[] = {1, static_cast<int>(row.size())};
  if (auto s = TfLiteInterpreterResizeInputTensor(interpreter, 0, dims, 2); s != kTfLiteOk) return s;
  if (auto s = TfLiteInterpreterAllocateTensors(interpreter); s != kTfLiteOk) return s;
  TfLiteTensor* input = TfLiteInterpreterGetInputTensor(interpreter, 0);
  if (auto s = TfLiteTensorCopyFromBuffer(input, row.data(), row.size() * 4); s != kTfLiteOk) return s;
  return TfLiteInterpreterInvoke(interpreter);
}

inline std::vector<float> outputValues(TfLiteInterpreter* interpreter, int index) {
  const TfLiteTensor* out = TfLiteInterpreterGetOutputTensor(interpreter, index);
  std::vector<float> values(TfLiteTensorByteSize(out) / 4);
  TfLiteTensorCopyToBuffer(out, values.data(), values.size() * 4);
  return values;
}

inline std::vector<int> outputShape(TfLiteInterpreter* interpreter, int index) {
  const TfLiteTensor* out = TfLiteInterpreterGetOutputTensor(interpreter, index);
  std::vector<int> shape;
  for (int d = 0; d < TfLiteTensorNumDims(out); ++d) shape.push_back(TfLiteTensorDim(out, d));
  return shape;
}

}  // namespace tflite_test
