/*
 * Opens the model runtime's shared library on first use and binds each needed C function into a
 * TfLiteApi table that the wrappers read through tflitelib(). library() runs the open once per
 * process. open picks the file name from the operating system, opens the file and binds every
 * symbol by name, so one missing function fails the whole load.
 */
#include "ml/runtime/tflite_library.h"

#include <dlfcn.h>

#include <exception>
#include <filesystem>
#include <mutex>

#include "common/errors.h"

namespace kalvex::ml::DynamicLibraryLoader {
namespace {

template <typename Fn>
void bind(void* handle, const char* name, Fn& slot) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    throw Exception(std::string("The model runtime library lacks the function ") + name);
  }
  slot = reinterpret_cast<Fn>(symbol);
}

TfLiteApi open() {
  std::string fileName = libraryFileName(operatingSystemName());
  // RTLD_NOW resolves all of the library's symbols at load time, so unresolved dependencies fail
  // here instead of at a later call.
  void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // The message names the file under the current working directory, although the loader also
    // searches its other places.
    throw Exception("Unable to open library from " + (std::filesystem::current_path() / fileName).string() +
                    ", try checking permissions.");
  }
  TfLiteApi api{};
  bind(handle, "TfLiteModelCreate", api.modelCreate);
  bind(handle, "TfLiteModelDelete", api.modelDelete);
  bind(handle, "TfLiteInterpreterCreate", api.interpreterCreate);
  bind(handle, "TfLiteInterpreterDelete", api.interpreterDelete);
  bind(handle, "TfLiteInterpreterAllocateTensors", api.allocateTensors);
  bind(handle, "TfLiteInterpreterInvoke", api.invoke);
  bind(handle, "TfLiteInterpreterGetInputTensorCount", api.inputTensorCount);
  bind(handle, "TfLiteInterpreterGetInputTensor", api.inputTensor);
  bind(handle, "TfLiteInterpreterGetOutputTensorCount", api.outputTensorCount);
  bind(handle, "TfLiteInterpreterGetOutputTensor", api.outputTensor);
  bind(handle, "TfLiteInterpreterResizeInputTensor", api.resizeInputTensor);
  bind(handle, "TfLiteTensorType", api.tensorType);
  bind(handle, "TfLiteTensorNumDims", api.tensorNumDims);
  bind(handle, "TfLiteTensorDim", api.tensorDim);
  bind(handle, "TfLiteTensorByteSize", api.tensorByteSize);
  bind(handle, "TfLiteTensorData", api.tensorData);
  bind(handle, "TfLiteTensorName", api.tensorName);
  bind(handle, "TfLiteTensorCopyFromBuffer", api.tensorCopyFromBuffer);
  bind(handle, "TfLiteTensorCopyToBuffer", api.tensorCopyToBuffer);
  return api;  // the handle stays open for the life of the process
}

}  // namespace

std::string libraryFileName(const std::string& operatingSystem) {
  if (operatingSystem == "linux") return "libtensorflowlite_c-linux.so";
  if (operatingSystem == "macos") return "libtensorflowlite_c-macos.dylib";
  if (operatingSystem == "windows") return "libtensorflowlite_c-windows.dll";
  throw Exception("Unsupported operatingSystem for tflitelib!");
}

std::string operatingSystemName() {
#if defined(__APPLE__)
  return "macos";
#elif defined(_WIN32)
  return "windows";
#elif defined(__linux__)
  return "linux";
#else
  // "unknown" is rejected by libraryFileName with kalvex::Exception.
  return "unknown";
#endif
}

const TfLiteApi& library() {
  static std::once_flag once;
  static TfLiteApi api{};
  static std::exception_ptr failure;
  // The exception is caught inside the once-call because std::call_once treats a throwing call as
  // not done and would retry the open on every later call. Storing it keeps the open to one
  // attempt and rethrows the same failure each time.
  std::call_once(once, [] {
    try {
      api = open();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  return api;
}

}  // namespace kalvex::ml::DynamicLibraryLoader
