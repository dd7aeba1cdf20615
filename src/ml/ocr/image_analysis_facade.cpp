#include "ml/ocr/image_analysis_facade.h"

#include <cstring>

#include "common/errors.h"
#include "ml/native_library.h"
#include "ml/ocr/image_decoding.h"

namespace ml {
namespace {

// What run_ocr returns by value: two strings the library keeps owning, and a confidence.
struct OCRReturnableStruct {
  const char* text;
  const char* hocrText;
  int32_t meanConfidence;
};
static_assert(sizeof(OCRReturnableStruct) == 24);

using RunOcr = OCRReturnableStruct(const int32_t* pixels, int32_t width, int32_t height, int32_t channels,
                                   int32_t bytesPerLine, const char* dataPath);

}  // namespace

std::unique_ptr<int32_t[]> intListToArray(std::span<const uint32_t> words) {
  auto array = std::make_unique<int32_t[]>(words.size());
  std::memcpy(array.get(), words.data(), words.size_bytes());
  return array;
}

OcrOutput ImageAnalysisFacade::extractText(std::span<const uint8_t> image, const std::string& dataDirectory) const {
  return renderPDF(image, dataDirectory);
}

OcrOutput ImageAnalysisFacade::renderPDF(std::span<const uint8_t> image, const std::string& dataDirectory) const {
  const DLib& library = loadDynamicLibrary("libOCR");
  const DecodedImage decoded = decodeImage(image);
  const std::unique_ptr<int32_t[]> pixels = intListToArray(decoded.pixels);
  const int32_t channels = decoded.hasAlpha ? 4 : 3;
  RunOcr* runOcr = library.function<RunOcr>("run_ocr");
  const OCRReturnableStruct result =
      runOcr(pixels.get(), decoded.width, decoded.height, channels, decoded.width * channels, dataDirectory.c_str());
  if (result.text == nullptr) throw kalvex::Exception("OCR returned no text");
  if (result.hocrText == nullptr) throw kalvex::Exception("OCR returned no hOCR text");
  return {result.text, result.hocrText, result.meanConfidence};
}

}  // namespace ml
