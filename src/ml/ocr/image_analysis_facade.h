// Reading the text in an image: decode to 32-bit pixels, hand them to libOCR's run_ocr.
//
// Runs synchronously on the caller's thread; the OCR worker calls it one image at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/model/ocr_returnable.h"

namespace ml {

// A newly allocated native copy of the pixel words, in order.
std::unique_ptr<int32_t[]> intListToArray(std::span<const uint32_t> words);

class ImageAnalysisFacade {
 public:
  // What renderPDF gives.
  kalvex::core::OCRReturnable extractText(std::span<const uint8_t> image, const std::string& dataDirectory) const;

  // Throws kalvex::Exception: the loader's text when libOCR cannot be loaded, "Unable to decode
  // image for OCR" for bytes of no known format (after the library has been opened), the
  // decoder's text for a damaged image, and a text naming the null field when the library
  // returns no text.
  kalvex::core::OCRReturnable renderPDF(std::span<const uint8_t> image, const std::string& dataDirectory) const;
};

}  // namespace ml
