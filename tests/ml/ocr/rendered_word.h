// A word drawn dark on a light background with stb's built-in bitmap font, scaled up so that
// text recognition can read it. Shared by the OCR library's tests and the image tests.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

#include <cstdint>
#include <string>
#include <vector>

namespace kalvex::testing {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // 4 bytes per pixel, R G B A, rows from the top
};

// With `transparent`, the background is fully transparent black instead of opaque white, so
// only the alpha channel tells text from background.
inline RgbaImage renderWord(const std::string& word, int scale = 6, bool transparent = false) {
  std::vector<char> quads(word.size() * 270 * 4 + 1024);
  std::string text = word;
  const int count = stb_easy_font_print(0, 0, text.data(), nullptr, quads.data(), static_cast<int>(quads.size()));
  const int margin = 4 * scale;
  const int width = stb_easy_font_width(text.data()) * scale + 2 * margin;
  const int height = 12 * scale + 2 * margin;
  RgbaImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const uint8_t background = transparent ? 0 : 255;
    image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = background;
    image.rgba[i + 3] = transparent ? 0 : 255;
  }
  const auto* vertices = reinterpret_cast<const float*>(quads.data());  // x, y, z, colour per vertex
  for (int q = 0; q < count; ++q) {
    const float* v = vertices + q * 16;
    const int x0 = margin + static_cast<int>(v[0]) * scale, y0 = margin + static_cast<int>(v[1]) * scale;
    const int x1 = margin + static_cast<int>(v[8]) * scale, y1 = margin + static_cast<int>(v[9]) * scale;
    for (int y = y0; y < y1 && y < height; ++y) {
      for (int x = x0; x < x1 && x < width; ++x) {
        uint8_t* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
      }
    }
  }
  return image;
}

}  // namespace kalvex::testing
