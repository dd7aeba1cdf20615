// The model runtime's C functions, bound at run time from libtensorflowlite_c-<os>.<ext>.
//
// The library is opened by bare name through the system's dynamic loader (so it is found
// through the executable's run path, beside it, or in the loader's usual places), once per
// process, and every function is looked up once and kept.
#pragma once

#include <string>

#include "tensorflowlite_c.h"

namespace kalvex::ml {

struct TfLiteApi {
  decltype(&::TfLiteModelCreate) modelCreate;
  decltype(&::TfLiteModelDelete) modelDelete;
  decltype(&::TfLiteInterpreterCreate) interpreterCreate;
  decltype(&::TfLiteInterpreterDelete) interpreterDelete;
  decltype(&::TfLiteInterpreterAllocateTensors) allocateTensors;
  decltype(&::TfLiteInterpreterInvoke) invoke;
  decltype(&::TfLiteInterpreterGetInputTensorCount) inputTensorCount;
  decltype(&::TfLiteInterpreterGetInputTensor) inputTensor;
  decltype(&::TfLiteInterpreterGetOutputTensorCount) outputTensorCount;
  decltype(&::TfLiteInterpreterGetOutputTensor) outputTensor;
  decltype(&::TfLiteInterpreterResizeInputTensor) resizeInputTensor;
  decltype(&::TfLiteTensorType) tensorType;
  decltype(&::TfLiteTensorNumDims) tensorNumDims;
  decltype(&::TfLiteTensorDim) tensorDim;
  decltype(&::TfLiteTensorByteSize) tensorByteSize;
  decltype(&::TfLiteTensorData) tensorData;
  decltype(&::TfLiteTensorName) tensorName;
  decltype(&::TfLiteTensorCopyFromBuffer) tensorCopyFromBuffer;
  decltype(&::TfLiteTensorCopyToBuffer) tensorCopyToBuffer;
};

namespace DynamicLibraryLoader {

// "libtensorflowlite_c-linux.so", "libtensorflowlite_c-macos.dylib" or
// "libtensorflowlite_c-windows.dll" for the given operating system; any other name raises
// kalvex::Exception "Unsupported operatingSystem for tflitelib!".
std::string libraryFileName(const std::string& operatingSystem);

// The name of the running operating system: "linux", "macos" or "windows".
std::string operatingSystemName();

// The opened library's functions (opened on the first call). A library that cannot be opened or
// lacks a function raises kalvex::Exception; the failure is kept and raised again on later calls.
const TfLiteApi& library();

}  // namespace DynamicLibraryLoader

// Short form used by the wrappers.
inline const TfLiteApi& tflitelib() { return DynamicLibraryLoader::library(); }

}  // namespace kalvex::ml
