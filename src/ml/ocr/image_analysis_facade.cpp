/*
 * Runs OCR on an encoded image through libOCR's run_ocr. The image is decoded and its pixels
 * copied into an int32 buffer, which is passed with width, height, channel count and row stride.
 * The C strings that come back are copied into an OCRReturnable.
 */
#include "ml/ocr/image_analysis_facade.h"

#include <cstring>

#include "common/errors.h"
#include "ocr_abi.h"
#include "ml/native_library.h"
#include "ml/ocr/image_decoding.h"

namespace ml {
std::unique_ptr<int32_t[]> intListToArray(std::span<const uint32_t> words) {
  auto array = std::make_unique<int32_t[]>(words.size());
  // Copies the words bit for bit, so values above INT32_MAX appear negative in the array.
  std::memcpy(array.get(), words.data(), words.size_bytes());
  return array;
}

kalvex::core::OCRReturnable ImageAnalysisFacade::extractText(std::span<const uint8_t> image, const std::string& dataDirectory) const {
  return renderPDF(image, dataDirectory);
}

kalvex::core::OCRReturnable ImageAnalysisFacade::renderPDF(std::span<const uint8_t> image, const std::string& dataDirectory) const {
  const DLib& library = loadDynamicLibrary("libOCR");
  const DecodedImage decoded = decodeImage(image);
  const std::unique_ptr<int32_t[]> pixels = intListToArray(decoded.pixels);
  // Row stride is width times channels; 100 pixels with alpha gives 400.
  const int32_t channels = decoded.hasAlpha ? 4 : 3;
  RunOcr* runOcr = library.function<RunOcr>("run_ocr");
  const OCRReturnableStruct result =
      runOcr(pixels.get(), decoded.width, decoded.height, channels, decoded.width * channels, dataDirectory.c_str());
  // Both strings are required; a null in either throws instead of returning an empty result.
  if (result.text == nullptr) throw kalvex::Exception("OCR returned no text");
  if (result.hocrText == nullptr) throw kalvex::Exception("OCR returned no hOCR text");
  return {.text = std::string(result.text),
          .hocrText = std::string(result.hocrText),
          .meanConfidence = int64_t{result.meanConfidence}};
}

}  // namespace ml
