// Decoding of image bytes into the 32-bit pixel words the OCR library reads.
//
// The format is recognised from the leading bytes, trying JPEG, PNG, GIF, WebP, TIFF, PSD,
// OpenEXR, BMP, TGA and ICO in that order; the first whose signature matches decodes the image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ml {

enum class ImageFormat { jpeg, png, gif, webp, tiff, psd, openExr, bmp, tga, ico };

struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  bool hasAlpha = false;
  // One word per pixel, row after row from the top-left corner, no padding. Red is the lowest
  // byte, alpha the highest, so in memory the bytes of a pixel read R, G, B, A.
  std::vector<uint32_t> pixels;
};

// The first format in the order above whose signature matches; none when no signature does.
std::optional<ImageFormat> detectImageFormat(std::span<const uint8_t> bytes);

std::string_view imageFormatName(ImageFormat format);

// Throws kalvex::Exception "Unable to decode image for OCR" when no signature matches, and
// the decoder's own error text when the bytes match a format but are damaged.
DecodedImage decodeImage(std::span<const uint8_t> bytes);

}  // namespace ml
