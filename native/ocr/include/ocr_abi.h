// The call into libOCR, shared by the library and its callers.
#pragma once

#include <cstdint>

// Returned by value. The two strings stay owned by the library (valid until the calling
// thread's next call); null strings mean the image could not be read.
struct OCRReturnableStruct {
  const char* text;
  const char* hocrText;
  int32_t meanConfidence;
};
static_assert(sizeof(OCRReturnableStruct) == 24);

// pixels: one 32-bit RGBA word per pixel (red in the lowest byte), rows from the top, no
// padding; channels: 4 when the image has alpha, else 3; bytesPerLine: width * channels;
// dataPath: a folder whose "tessdata" subfolder, when present, holds the language data.
using RunOcr = OCRReturnableStruct(const int32_t* pixels, int32_t width, int32_t height, int32_t channels,
                                   int32_t bytesPerLine, const char* dataPath);
