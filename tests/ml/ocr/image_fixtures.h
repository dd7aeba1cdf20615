// Small images in every format the OCR decoder reads, made with the formats' own libraries
// (or by hand where none writes the format), from RGBA pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ml/ocr/rendered_word.h"

namespace kalvex::testing {

using Bytes = std::vector<uint8_t>;

// 10 x 3 pixels, every pixel a different colour; with `alpha`, alpha varies too.
RgbaImage patternImage(bool alpha);

Bytes encodePng(const RgbaImage& image, int channels);  // channels 3 drops alpha
Bytes encodeJpeg(const RgbaImage& image);
Bytes encodeBmp(const RgbaImage& image);  // 24-bit
Bytes encodeTga(const RgbaImage& image, int channels);
Bytes encodeWebp(const RgbaImage& image);  // lossless, with alpha
Bytes encodeTiff(const RgbaImage& image, int channels);
Bytes encodePsd(const RgbaImage& image);   // RGB, uncompressed
Bytes encodeExr(const RgbaImage& image);   // RGBA half floats
Bytes encodeIcoWithPng(const RgbaImage& image);
Bytes encodeIcoWithBitmap(const RgbaImage& image);  // 24-bit colours, transparency from alpha < 128
// Two colours (black and white), pixels black where red < 128.
Bytes encodeGif(const RgbaImage& image);

}  // namespace kalvex::testing
