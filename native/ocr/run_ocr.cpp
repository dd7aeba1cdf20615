// run_ocr: the one entry point of libOCR, backed by Tesseract 5.
//
// The caller hands 32-bit RGBA words (red in the lowest byte) and never releases the strings it
// gets back, so each thread keeps its last result alive until its next call. The engine is kept
// per thread and initialised again only when the data directory changes, because loading the
// language data costs far more than recognising a small image.
#include <omp.h>
#include <tesseract/baseapi.h>

#include "ocr_abi.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Engine {
  std::unique_ptr<tesseract::TessBaseAPI> api;
  std::string tessdata;  // the folder the engine was initialised with; empty for the system default
  std::string text;
  std::string hocr;
};

thread_local Engine engine;

// A "tessdata" folder under the data directory wins; otherwise Tesseract's own default place.
std::string tessdataFolder(const char* dataPath) {
  if (dataPath == nullptr || *dataPath == '\0') return {};
  std::error_code ec;
  std::filesystem::path candidate = std::filesystem::path(dataPath) / "tessdata";
  if (std::filesystem::is_directory(candidate, ec)) return candidate.string();
  return {};
}

bool ensureEngine(const std::string& tessdata) {
  if (engine.api && engine.tessdata == tessdata) return true;
  engine.api = std::make_unique<tesseract::TessBaseAPI>();
  if (engine.api->Init(tessdata.empty() ? nullptr : tessdata.c_str(), "eng") != 0) {
    engine.api.reset();
    return false;
  }
  engine.tessdata = tessdata;
  return true;
}

// Transparent pixels carry arbitrary colour; laying the image over white keeps dark text on
// a transparent background readable.
std::vector<uint8_t> flattenOnWhite(const uint8_t* rgba, size_t pixels) {
  std::vector<uint8_t> rgb(pixels * 3);
  for (size_t i = 0; i < pixels; ++i) {
    unsigned alpha = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      unsigned value = rgba[i * 4 + c];
      rgb[i * 3 + c] = static_cast<uint8_t>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
    }
  }
  return rgb;
}

OCRReturnableStruct failure() { return {nullptr, nullptr, -1}; }

}  // namespace

// The buffer always holds four bytes per pixel; `channels` (3 or 4) tells whether the fourth
// byte is a real alpha value. `bytesPerLine` describes the image as the caller sees it and is
// checked for consistency only.
extern "C" __attribute__((visibility("default"))) OCRReturnableStruct run_ocr(
    const int32_t* pixels, int32_t width, int32_t height, int32_t channels, int32_t bytesPerLine,
    const char* dataPath) {
  if (pixels == nullptr || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) {
    return failure();
  }
  if (static_cast<int64_t>(bytesPerLine) != static_cast<int64_t>(width) * channels) return failure();
  const int64_t pixelCount = static_cast<int64_t>(width) * height;
  if (pixelCount > std::numeric_limits<int32_t>::max() / 4) return failure();

  try {
    // Tesseract's OpenMP threads spin while they wait and slow to a crawl on a busy machine.
    // With no active parallel level its loops run on the calling thread alone: the caller's
    // worker reads one image at a time anyway. (This setting holds for the whole process.)
    omp_set_max_active_levels(0);
    if (!ensureEngine(tessdataFolder(dataPath))) return failure();
    tesseract::TessBaseAPI& api = *engine.api;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    std::vector<uint8_t> rgb;
    if (channels == 4) {
      rgb = flattenOnWhite(bytes, static_cast<size_t>(pixelCount));
    } else {
      rgb.resize(static_cast<size_t>(pixelCount) * 3);
      for (int64_t i = 0; i < pixelCount; ++i) {
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = bytes[i * 4 + c];
      }
    }
    api.SetImage(rgb.data(), width, height, 3, width * 3);
    if (api.Recognize(nullptr) != 0) {
      api.Clear();
      return failure();
    }
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    std::unique_ptr<char[]> hocr(api.GetHOCRText(0));
    const int confidence = api.MeanTextConf();
    api.Clear();
    if (!text || !hocr) return failure();
    engine.text = text.get();
    engine.hocr = hocr.get();
    return {engine.text.c_str(), engine.hocr.c_str(), confidence};
  } catch (...) {
    return failure();
  }
}
