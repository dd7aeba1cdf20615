/*
 * Turns image bytes into DecodedImage pixel words. decodeImage takes the first format whose check
 * in kSignatures matches. WebP, TIFF, OpenEXR and ICO then go to their own decoders, and every
 * other format goes to stb_image. Each decoder runs checkSize before it allocates pixels and
 * reports failure through fail, so errors come out as a kalvex::Exception that names the format.
 * ICO reuses the stb path: it passes an embedded PNG straight through or rebuilds a BMP file
 * around an icon bitmap.
 */
#include "ml/ocr/image_decoding.h"

#include <stb/stb_image.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <OpenEXR/ImfArray.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfRgbaFile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "common/errors.h"

namespace ml {
namespace {

using Bytes = std::span<const uint8_t>;

// A buffer shorter than at + magic.size() never matches. The view's length, not a terminator, sets
// how many bytes are compared, so a signature may contain zero bytes.
bool startsWith(Bytes bytes, std::string_view magic, size_t at = 0) {
  if (bytes.size() < at + magic.size()) return false;
  return std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

uint16_t le16(Bytes b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t le32(Bytes b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// TGA has no magic number: its header is judged by the same rules the decoder applies.
bool looksLikeTga(Bytes b) {
  if (b.size() < 18) return false;
  const uint8_t colorMapType = b[1], imageType = b[2];
  if (colorMapType > 1) return false;
  if (colorMapType == 1) {
    if (imageType != 1 && imageType != 9) return false;
    const uint8_t entryBits = b[7];
    if (entryBits != 8 && entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32) {
      return false;
    }
  } else if (imageType != 2 && imageType != 3 && imageType != 10 && imageType != 11) {
    return false;
  }
  // Width and height at offsets 12 and 14 must both be nonzero. Pixel depth must be 8 or 16 bits
  // for colour-mapped images and 8, 15, 16, 24 or 32 bits otherwise.
  if (le16(b, 12) < 1 || le16(b, 14) < 1) return false;
  const uint8_t bits = b[16];
  if (colorMapType == 1) return bits == 8 || bits == 16;
  return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

bool looksLikeIco(Bytes b) { return b.size() >= 6 && startsWith(b, std::string_view("\0\0\1\0", 4)) && le16(b, 4) > 0; }

struct Signature {
  ImageFormat format;
  std::string_view name;
  bool (*matches)(Bytes);
};

// In the order the formats are tried.
constexpr std::array<Signature, 10> kSignatures{{
    {ImageFormat::jpeg, "JPEG", [](Bytes b) { return startsWith(b, "\xFF\xD8\xFF"); }},
    {ImageFormat::png, "PNG", [](Bytes b) { return startsWith(b, "\x89PNG\r\n\x1A\n"); }},
    {ImageFormat::gif, "GIF", [](Bytes b) { return startsWith(b, "GIF87a") || startsWith(b, "GIF89a"); }},
    {ImageFormat::webp, "WebP", [](Bytes b) { return startsWith(b, "RIFF") && startsWith(b, "WEBP", 8); }},
    {ImageFormat::tiff, "TIFF",
     [](Bytes b) { return startsWith(b, std::string_view("II*\0", 4)) || startsWith(b, std::string_view("MM\0*", 4)); }},
    {ImageFormat::psd, "PSD", [](Bytes b) { return startsWith(b, "8BPS"); }},
    {ImageFormat::openExr, "OpenEXR", [](Bytes b) { return startsWith(b, "\x76\x2F\x31\x01"); }},
    {ImageFormat::bmp, "BMP", [](Bytes b) { return startsWith(b, "BM"); }},
    {ImageFormat::tga, "TGA", looksLikeTga},
    {ImageFormat::ico, "ICO", looksLikeIco},
}};

[[noreturn]] void fail(std::string_view format, std::string_view reason) {
  throw kalvex::Exception("Unable to decode " + std::string(format) + " image: " + std::string(reason));
}

// The limit is INT32_MAX / 4 = 536870911 pixels: 23170 x 23170 = 536848900 passes, while 32768 x
// 16384 = 536870912 fails. The int64_t parameters hold the product of any two int32 dimensions
// without overflow.
void checkSize(std::string_view format, int64_t width, int64_t height) {
  // Four bytes per pixel must fit the 32-bit sizes the OCR call takes.
  if (width <= 0 || height <= 0 || width * height > std::numeric_limits<int32_t>::max() / 4) {
    fail(format, "image size out of range");
  }
}

// Expects width * height * 4 bytes in R, G, B, A order and copies them straight into the words.
DecodedImage fromRgbaBytes(const uint8_t* rgba, int width, int height, bool hasAlpha) {
  DecodedImage image{width, height, hasAlpha, {}};
  image.pixels.resize(static_cast<size_t>(width) * height);
  std::memcpy(image.pixels.data(), rgba, image.pixels.size() * 4);
  return image;
}

uint32_t be32(Bytes b, size_t at) {
  return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
         (static_cast<uint32_t>(b[at + 2]) << 8) | static_cast<uint32_t>(b[at + 3]);
}

// The decoder reads missing bytes of uncompressed BMP and PSD pixel data as zeros instead of
// failing; their headers tell how many bytes the pixels need.
bool uncompressedPixelsCutShort(std::string_view format, Bytes b) {
  // Only headers of 40 bytes or more with compression 0 or 3, whose rows are stored raw, are
  // checked. Rows are padded to 4 bytes, so 10 pixels at 24 bits take (240 + 31) / 32 * 4 = 32
  // bytes. A negative height marks a top-down bitmap, so its absolute value is the row count.
  if (format == "BMP" && b.size() >= 34 && le32(b, 14) >= 40) {
    const uint32_t compression = le32(b, 30);
    if (compression != 0 && compression != 3) return false;
    const int64_t width = static_cast<int32_t>(le32(b, 18));
    const int64_t height = std::abs(static_cast<int64_t>(static_cast<int32_t>(le32(b, 22))));
    const int64_t stride = ((width * le16(b, 28) + 31) / 32) * 4;
    return static_cast<int64_t>(b.size()) < static_cast<int64_t>(le32(b, 10)) + stride * height;
  }
  // A section length that runs past the end counts as cut short. For example, 3 channels of 50
  // rows by 100 pixels at depth 8 need 3 * 50 * 100 = 15000 bytes after the 2-byte compression
  // word.
  if (format == "PSD" && b.size() >= 30) {
    const uint64_t channels = (b[12] << 8) | b[13];
    const uint64_t height = be32(b, 14), width = be32(b, 18), depth = (b[22] << 8) | b[23];
    uint64_t at = 26;
    for (int section = 0; section < 3; ++section) {  // colour mode data, resources, layers
      if (at + 4 > b.size()) return true;
      at += 4 + be32(b, at);
    }
    if (at + 2 > b.size()) return true;
    if (((b[at] << 8) | b[at + 1]) != 0) return false;  // compressed: the decoder checks itself
    const uint64_t row = depth == 1 ? (width + 7) / 8 : width * (depth / 8);
    return b.size() - at - 2 < channels * height * row;
  }
  return false;
}

// JPEG, PNG, GIF (first frame), PSD, BMP and TGA.
DecodedImage decodeWithStb(std::string_view format, Bytes bytes) {
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) fail(format, "too large");
  int width = 0, height = 0, channels = 0;
  const auto length = static_cast<int>(bytes.size());
  // Reading only the header first lets checkSize and the cut-short check reject the input before
  // stb allocates any pixels.
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
    fail(format, stbi_failure_reason() ? stbi_failure_reason() : "unreadable header");
  }
  checkSize(format, width, height);
  // Icons arrive here under the name "ICO", so neither this check nor the GIF and PSD rules below
  // apply to them.
  if (uncompressedPixelsCutShort(format, bytes)) fail(format, "pixel data cut short");
  // Asking for 4 channels makes stb return R, G, B, A bytes whatever the source holds. The
  // channels value still reports the source count, and 2 (grey and alpha) or 4 means alpha.
  std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
      stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4), stbi_image_free);
  if (!rgba) fail(format, stbi_failure_reason() ? stbi_failure_reason() : "corrupt data");
  DecodedImage image = fromRgbaBytes(rgba.get(), width, height, channels == 2 || channels == 4);
  // The decoder reports four channels for every GIF and PSD: a GIF has alpha only through a
  // transparent colour, a PSD only with a fourth channel in its header.
  if (format == "GIF") {
    image.hasAlpha = std::any_of(image.pixels.begin(), image.pixels.end(), [](uint32_t w) { return (w >> 24) != 255; });
  } else if (format == "PSD") {
    image.hasAlpha = ((bytes[12] << 8) | bytes[13]) >= 4;
  }
  return image;
}

// The header is read first so that checkSize runs before decoding. Its has_alpha flag, not the
// decoded pixels, sets hasAlpha.
DecodedImage decodeWebp(Bytes bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) fail("WebP", "bad header");
  checkSize("WebP", features.width, features.height);
  int width = 0, height = 0;
  std::unique_ptr<uint8_t, void (*)(void*)> rgba(WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height),
                                                 WebPFree);
  if (!rgba) fail("WebP", "corrupt data");
  return fromRgbaBytes(rgba.get(), width, height, features.has_alpha != 0);
}

// libtiff reads through callbacks; this one serves the bytes from memory.
struct TiffSource {
  Bytes bytes;
  toff_t position = 0;
};

tsize_t tiffRead(thandle_t h, tdata_t buffer, tsize_t size) {
  auto* source = static_cast<TiffSource*>(h);
  if (source->position >= source->bytes.size() || size <= 0) return 0;
  const auto count = std::min<toff_t>(static_cast<toff_t>(size), source->bytes.size() - source->position);
  std::memcpy(buffer, source->bytes.data() + source->position, count);
  source->position += count;
  return static_cast<tsize_t>(count);
}
tsize_t tiffWrite(thandle_t, tdata_t, tsize_t) { return -1; }
// Any whence other than SEEK_CUR or SEEK_END counts from the start. A position past the end makes
// the next tiffRead return 0 bytes.
toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(h);
  toff_t base = whence == SEEK_CUR ? source->position : whence == SEEK_END ? source->bytes.size() : 0;
  source->position = base + offset;
  return source->position;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<TiffSource*>(h)->bytes.size(); }
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

void silenceTiff(const char*, const char*, va_list) {}

DecodedImage decodeTiff(Bytes bytes) {
  // libtiff prints warnings and errors to stderr by default; the failure is reported instead.
  TIFFSetErrorHandler(silenceTiff);
  // Both handlers are global to libtiff, so they stay installed after this call returns.
  TIFFSetWarningHandler(silenceTiff);
  TiffSource source{bytes};
  // Mode "rm" opens read-only without memory mapping, so libtiff reads through tiffRead and
  // tiffSeek. source is declared before tiff and therefore outlives the handle.
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
      TIFFClientOpen("image", "rm", &source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                     tiffUnmap),
      TIFFClose);
  if (!tiff) fail("TIFF", "bad header");
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, extra = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  // An ExtraSamples count above zero is what marks the image as having alpha. Missing size tags
  // leave width or height at 0, which checkSize rejects.
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  checkSize("TIFF", width, height);
  DecodedImage image{static_cast<int32_t>(width), static_cast<int32_t>(height), extra > 0, {}};
  image.pixels.resize(static_cast<size_t>(width) * height);
  // The packed words of libtiff put red in the lowest byte, as the OCR call wants.
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, image.pixels.data(), ORIENTATION_TOPLEFT, 0)) {
    fail("TIFF", "corrupt data");
  }
  // libtiff hands alpha images back premultiplied; the OCR call takes straight alpha.
  if (image.hasAlpha) {
    // Each colour byte is divided by alpha with rounding: alpha 128 and stored red 64 give (64 *
    // 255 + 64) / 128 = 128. Words with alpha 0 or 255 are skipped, which keeps division by zero
    // out of reach, and results above 255 are clamped.
    for (uint32_t& word : image.pixels) {
      const uint32_t alpha = word >> 24;
      if (alpha == 0 || alpha == 255) continue;
      uint32_t straight = alpha << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t value = ((word >> shift) & 0xFF) * 255u;
        straight |= std::min<uint32_t>(255u, (value + alpha / 2) / alpha) << shift;
      }
      word = straight;
    }
  }
  return image;
}

class MemoryStream : public Imf::IStream {
 public:
  explicit MemoryStream(Bytes bytes) : Imf::IStream("image"), bytes_(bytes) {}
  // A read past the end throws Iex::InputExc, which decodeOpenExr rewraps. Otherwise the method
  // returns false once the last byte has been consumed.
  bool read(char c[], int n) override {
    if (n < 0 || position_ + static_cast<uint64_t>(n) > bytes_.size()) {
      throw Iex::InputExc("unexpected end of data");
    }
    std::memcpy(c, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += static_cast<uint64_t>(n);
    return position_ < bytes_.size();
  }
  uint64_t tellg() override { return position_; }
  void seekg(uint64_t position) override { position_ = position; }

 private:
  Bytes bytes_;
  uint64_t position_ = 0;
};

// NaN, infinities and values up to 0 give 0, and values of 1 or more give 255. Colour values in
// between take a 1/2.2 power first, so 0.5 becomes about 0.730 and then 186.
uint8_t toByte(float value, bool gamma) {
  if (!std::isfinite(value) || value <= 0.0f) return 0;
  if (value >= 1.0f) return 255;
  // Scene values are linear; text recognition wants display values.
  if (gamma) value = std::pow(value, 1.0f / 2.2f);
  return static_cast<uint8_t>(std::lround(value * 255.0f));
}

DecodedImage decodeOpenExr(Bytes bytes) {
  try {
    MemoryStream stream(bytes);
    Imf::RgbaInputFile file(stream);
    const Imath::Box2i window = file.dataWindow();
    const int64_t width = static_cast<int64_t>(window.max.x) - window.min.x + 1;
    const int64_t height = static_cast<int64_t>(window.max.y) - window.min.y + 1;
    checkSize("OpenEXR", width, height);
    Imf::Array2D<Imf::Rgba> rgba(height, width);
    // The base pointer is shifted so that pixel (min.x, min.y) lands on rgba[0][0]. With min (10,
    // 5) and width 100, pixel (10, 5) is written to base + 10 + 5 * 100.
    file.setFrameBuffer(&rgba[0][0] - window.min.x - static_cast<int64_t>(window.min.y) * width, 1,
                        static_cast<size_t>(width));
    file.readPixels(window.min.y, window.max.y);
    DecodedImage image{static_cast<int32_t>(width), static_cast<int32_t>(height),
                       (file.channels() & Imf::WRITE_A) != 0, {}};
    image.pixels.reserve(static_cast<size_t>(width * height));
    for (int64_t y = 0; y < height; ++y) {
      for (int64_t x = 0; x < width; ++x) {
        const Imf::Rgba& p = rgba[y][x];
        image.pixels.push_back(static_cast<uint32_t>(toByte(p.r, true)) |
                               (static_cast<uint32_t>(toByte(p.g, true)) << 8) |
                               (static_cast<uint32_t>(toByte(p.b, true)) << 16) |
                               (static_cast<uint32_t>(image.hasAlpha ? toByte(p.a, false) : 255) << 24));
      }
    }
    return image;
  } catch (const kalvex::Exception&) {
    throw;
  } catch (const std::exception& e) {
    fail("OpenEXR", e.what());
  }
}

// An icon file holds several images; the largest is taken. Each is a PNG or a bitmap without
// its file header, twice as high as the image because a 1-bit transparency mask follows it.
DecodedImage decodeIco(Bytes bytes) {
  const uint16_t count = le16(bytes, 4);
  if (bytes.size() < 6 + 16u * count) fail("ICO", "truncated directory");
  size_t best = 0;
  int64_t bestArea = -1;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = 6 + 16 * i;
    // A size byte of 0 stands for 256. The entry with the largest width * height wins, and a tie
    // keeps the earlier entry.
    const int w = bytes[entry] == 0 ? 256 : bytes[entry];
    const int h = bytes[entry + 1] == 0 ? 256 : bytes[entry + 1];
    if (static_cast<int64_t>(w) * h > bestArea) {
      bestArea = static_cast<int64_t>(w) * h;
      best = entry;
    }
  }
  const uint32_t size = le32(bytes, best + 8), offset = le32(bytes, best + 12);
  if (offset >= bytes.size() || size > bytes.size() - offset) fail("ICO", "image outside the file");
  const Bytes data = bytes.subspan(offset, size);
  if (startsWith(data, "\x89PNG\r\n\x1A\n")) return decodeWithStb("ICO", data);

  if (data.size() < 40 || le32(data, 0) < 40) fail("ICO", "bad bitmap header");
  const uint32_t headerSize = le32(data, 0);
  const auto width = static_cast<int32_t>(le32(data, 4));
  const auto doubledHeight = static_cast<int32_t>(le32(data, 8));
  const uint16_t bitCount = le16(data, 14);
  const uint32_t colorsUsed = le32(data, 32);
  // The height counts colour rows and mask rows together, so it must be even: a 32 x 32 icon
  // stores 64.
  if (width <= 0 || doubledHeight <= 0 || doubledHeight % 2 != 0 || headerSize > data.size()) {
    fail("ICO", "bad bitmap header");
  }
  const int32_t height = doubledHeight / 2;
  checkSize("ICO", width, height);
  // A palette takes 4 bytes per colour, with colorsUsed entries, or 2^bitCount entries when
  // colorsUsed is 0. A 4-bit icon therefore has 16 entries, 64 bytes. At 32 pixels wide, a 4-bit
  // colour row takes 16 bytes and a mask row takes 4.
  const uint64_t paletteBytes = bitCount <= 8 ? 4ull * (colorsUsed ? colorsUsed : (1u << bitCount)) : 0;
  const uint64_t colorStride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
  const uint64_t maskStride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
  const uint64_t colorOffset = headerSize + paletteBytes;
  const uint64_t maskOffset = colorOffset + colorStride * height;

  // Give the bitmap the file header it lacks, with the true height, and let the BMP decoder
  // read the colours.
  std::vector<uint8_t> bmp(14 + data.size());
  bmp[0] = 'B';
  bmp[1] = 'M';
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The file size goes at offset 2 and the pixel offset, counting the 14 new bytes, goes at offset
  // 10. The height field is overwritten with the halved height so that the BMP decoder reads only
  // the colour rows.
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, static_cast<uint32_t>(14 + colorOffset));
  std::memcpy(bmp.data() + 14, data.data(), data.size());
  put32(14 + 8, static_cast<uint32_t>(height));
  DecodedImage image = decodeWithStb("ICO", bmp);

  if (bitCount == 32) {
    image.hasAlpha = true;
    return image;
  }
  // Below 32 bits the mask alone says which pixels are transparent.
  image.hasAlpha = true;
  if (maskOffset + maskStride * height > data.size()) return image;  // icons without a mask stay opaque
  for (int32_t y = 0; y < height; ++y) {
    // Mask bits run most significant first, with pixel x at bit 0x80 >> (x % 8) of byte x / 8. A
    // set bit clears the alpha byte and keeps the colour.
    const uint8_t* row = data.data() + maskOffset + maskStride * (height - 1 - y);  // rows are stored bottom-up
    for (int32_t x = 0; x < width; ++x) {
      if (row[x / 8] & (0x80 >> (x % 8))) image.pixels[static_cast<size_t>(y) * width + x] &= 0x00FFFFFFu;
    }
  }
  return image;
}

}  // namespace

// TGA and ICO, whose checks read header fields rather than a fixed signature, are tried only after
// every signature check has failed.
std::optional<ImageFormat> detectImageFormat(std::span<const uint8_t> bytes) {
  for (const Signature& signature : kSignatures) {
    if (signature.matches(bytes)) return signature.format;
  }
  return std::nullopt;
}

// Indexes kSignatures by the enum's value, so the array must list the formats in ImageFormat's
// declaration order.
std::string_view imageFormatName(ImageFormat format) {
  return kSignatures[static_cast<size_t>(format)].name;
}

// JPEG, PNG, GIF, PSD, BMP and TGA go to stb_image under their display name. That name selects the
// BMP and PSD cut-short checks and the GIF and PSD alpha rules.
DecodedImage decodeImage(std::span<const uint8_t> bytes) {
  const std::optional<ImageFormat> format = detectImageFormat(bytes);
  if (!format) throw kalvex::Exception("Unable to decode image for OCR");
  switch (*format) {
    case ImageFormat::webp:
      return decodeWebp(bytes);
    case ImageFormat::tiff:
      return decodeTiff(bytes);
    case ImageFormat::openExr:
      return decodeOpenExr(bytes);
    case ImageFormat::ico:
      return decodeIco(bytes);
    default:
      return decodeWithStb(imageFormatName(*format), bytes);
  }
}

}  // namespace ml
