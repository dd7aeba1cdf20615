#include "ml/runtime/model.h"

#include "ml/ml_errors.h"
#include "ml/runtime/tflite_library.h"

namespace kalvex::ml {

Model Model::fromBuffer(std::span<const std::uint8_t> bytes) {
  // The runtime copies the bytes, so the caller's buffer need not outlive the model.
  TfLiteModel* handle = tflitelib().modelCreate(bytes.data(), bytes.size());
  if (handle == nullptr) throw ArgumentError("Unable to create model from buffer");
  return Model(handle);
}

void Model::deleteModel() {
  if (deleted_) throw StateError("Model already deleted.");
  tflitelib().modelDelete(handle_);
  deleted_ = true;
}

}  // namespace kalvex::ml
