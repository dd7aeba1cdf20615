// A model created in the runtime from the bytes of a .tflite file.
#pragma once

#include <cstdint>
#include <span>

#include "tensorflowlite_c.h"

namespace kalvex::ml {

class Model {
 public:
  // ArgumentError "Unable to create model from buffer" when the runtime refuses the bytes.
  static Model fromBuffer(std::span<const std::uint8_t> bytes);

  // Releases the native model; StateError "Model already deleted." the second time.
  void deleteModel();

  TfLiteModel* handle() const { return handle_; }
  bool deleted() const { return deleted_; }

 private:
  explicit Model(TfLiteModel* handle) : handle_(handle) {}
  TfLiteModel* handle_;
  bool deleted_ = false;
};

}  // namespace kalvex::ml
