/*
 * Builds encoded images from RGBA pixels for the decoder tests. The stb writers stream their
 * output through appendTo into a Bytes vector. libtiff and OpenEXR write to a temporary file,
 * which readAndRemove reads back and deletes. PSD, ICO and GIF are put together byte by byte with
 * the little- and big-endian put helpers.
 */
#include "ml/ocr/image_fixtures.h"

#include <unistd.h>

#include <stb/stb_image_write.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <OpenEXR/ImfRgbaFile.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kalvex::testing {
namespace {

// Callback with the signature the stb write_to_func functions take; context is the Bytes vector
// passed next to it, and each call appends one chunk.
void appendTo(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Drops every fourth byte, turning R G B A into R G B for encoders given three channels.
std::vector<uint8_t> rgbOf(const RgbaImage& image) {
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < image.rgba.size(); i += 4) rgb.insert(rgb.end(), &image.rgba[i], &image.rgba[i] + 3);
  return rgb;
}

void put16(Bytes& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
void put16be(Bytes& out, uint16_t v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void put32be(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }

// Process id plus a counter keeps names apart across test processes and across calls within one
// process.
std::filesystem::path tempFile(const char* extension) {
  static int counter = 0;
  return std::filesystem::temp_directory_path() /
         ("kalvex_fixture_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + extension);
}

Bytes readAndRemove(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

// Writes a 6-byte file header and one 16-byte directory entry, 22 bytes in all, so the image data
// begins at offset 22. Width and height are stored in one byte each, so sizes above 255 do not
// fit.
Bytes icoHeader(const RgbaImage& image, uint16_t bitCount, uint32_t size) {
  Bytes out;
  put16(out, 0);
  put16(out, 1);
  put16(out, 1);
  out.push_back(static_cast<uint8_t>(image.width));
  out.push_back(static_cast<uint8_t>(image.height));
  out.push_back(0);
  out.push_back(0);
  put16(out, 1);
  put16(out, bitCount);
  put32(out, size);
  put32(out, 22);
  return out;
}

}  // namespace

// Red follows x and green follows y, so no two pixels share a colour. At x = 3, y = 1 the pixel is
// R 75, G 100, B 195, and A 215 with alpha or 255 without.
RgbaImage patternImage(bool alpha) {
  RgbaImage image{10, 3, {}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      image.rgba.push_back(static_cast<uint8_t>(x * 25));
      image.rgba.push_back(static_cast<uint8_t>(y * 100));
      image.rgba.push_back(static_cast<uint8_t>(255 - x * 20));
      image.rgba.push_back(alpha ? static_cast<uint8_t>(255 - (x + y) * 10) : 255);
    }
  }
  return image;
}

Bytes encodePng(const RgbaImage& image, int channels) {
  Bytes out;
  const auto pixels = channels == 4 ? image.rgba : rgbOf(image);
  // The last argument is the row stride: 10 pixels times 3 or 4 channels.
  stbi_write_png_to_func(appendTo, &out, image.width, image.height, channels, pixels.data(), image.width * channels);
  return out;
}

Bytes encodeJpeg(const RgbaImage& image) {
  Bytes out;
  const auto rgb = rgbOf(image);
  // Quality 95 out of 100.
  stbi_write_jpg_to_func(appendTo, &out, image.width, image.height, 3, rgb.data(), 95);
  return out;
}

Bytes encodeBmp(const RgbaImage& image) {
  Bytes out;
  const auto rgb = rgbOf(image);
  stbi_write_bmp_to_func(appendTo, &out, image.width, image.height, 3, rgb.data());
  return out;
}

Bytes encodeTga(const RgbaImage& image, int channels) {
  Bytes out;
  const auto pixels = channels == 4 ? image.rgba : rgbOf(image);
  stbi_write_tga_to_func(appendTo, &out, image.width, image.height, channels, pixels.data());
  return out;
}

Bytes encodeWebp(const RgbaImage& image) {
  uint8_t* data = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(image.rgba.data(), image.width, image.height, image.width * 4, &data);
  Bytes out(data, data + size);
  WebPFree(data);
  return out;
}

Bytes encodeTiff(const RgbaImage& image, int channels) {
  const auto path = tempFile(".tif");
  // Fails with an exception if the temporary file cannot be created.
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) throw std::runtime_error("cannot write TIFF fixture");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  if (channels == 4) {
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  const auto pixels = channels == 4 ? image.rgba : rgbOf(image);
  for (int y = 0; y < image.height; ++y) {
    // Rows are written in order, one call per row, because the scanline interface writes a
    // strip-free file sequentially.
    TIFFWriteScanline(tiff, const_cast<uint8_t*>(&pixels[static_cast<size_t>(y) * image.width * channels]), y, 0);
  }
  // Closing flushes the file, so it must come before reading it back.
  TIFFClose(tiff);
  return readAndRemove(path);
}

Bytes encodePsd(const RgbaImage& image) {
  // Header fields are big-endian. Six zero bytes follow the version, then the channel count 3 and
  // height before width. Only the red, green and blue planes are written, so alpha is always lost.
  Bytes out{'8', 'B', 'P', 'S'};
  put16be(out, 1);
  out.insert(out.end(), 6, 0);
  put16be(out, 3);
  put32be(out, static_cast<uint32_t>(image.height));
  put32be(out, static_cast<uint32_t>(image.width));
  put16be(out, 8);
  put16be(out, 3);  // RGB
  put32be(out, 0);  // colour mode data
  put32be(out, 0);  // image resources
  put32be(out, 0);  // layers and masks
  put16be(out, 0);  // raw image data, one plane per channel
  // Raw planar data: all red bytes, then all green, then all blue, each plane in row order from
  // the top.
  for (int c = 0; c < 3; ++c) {
    for (size_t i = 0; i < image.rgba.size(); i += 4) out.push_back(image.rgba[i + c]);
  }
  return out;
}

Bytes encodeExr(const RgbaImage& image) {
  const auto path = tempFile(".exr");
  {
    std::vector<Imf::Rgba> pixels;
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
      // Maps 0 to 255 onto 0.0 to 1.0, so 255 becomes exactly 1.0.
      pixels.emplace_back(image.rgba[i] / 255.0f, image.rgba[i + 1] / 255.0f, image.rgba[i + 2] / 255.0f,
                          image.rgba[i + 3] / 255.0f);
    }
    // The inner block destroys the output file object, which finishes writing before readAndRemove
    // reads the file.
    Imf::RgbaOutputFile file(path.c_str(), image.width, image.height, Imf::WRITE_RGBA);
    // x stride 1 and y stride width describe the tightly packed pixel vector.
    file.setFrameBuffer(pixels.data(), 1, static_cast<size_t>(image.width));
    file.writePixels(image.height);
  }
  return readAndRemove(path);
}

Bytes encodeIcoWithPng(const RgbaImage& image) {
  const Bytes png = encodePng(image, 4);
  Bytes out = icoHeader(image, 32, static_cast<uint32_t>(png.size()));
  out.insert(out.end(), png.begin(), png.end());
  return out;
}

Bytes encodeIcoWithBitmap(const RgbaImage& image) {
  // Rows are padded to 4 bytes. For width 10: colours need 30 bytes and are padded to 32; the mask
  // needs 10 bits, so ((10 + 31) / 32) * 4 = 4 bytes.
  const uint32_t colorStride = ((image.width * 24 + 31) / 32) * 4;
  const uint32_t maskStride = ((image.width + 31) / 32) * 4;
  Bytes dib;
  put32(dib, 40);
  put32(dib, static_cast<uint32_t>(image.width));
  // The height counts the colour rows and the mask rows together, so it is twice the image height.
  put32(dib, static_cast<uint32_t>(image.height * 2));
  put16(dib, 1);
  put16(dib, 24);
  // The six zero fields bring the info header to its stated 40 bytes: 4 + 4 + 4 + 2 + 2 + 24.
  for (int i = 0; i < 6; ++i) put32(dib, 0);
  for (int y = image.height - 1; y >= 0; --y) {  // bottom-up, BGR
    Bytes row;
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
      row.insert(row.end(), {p[2], p[1], p[0]});
    }
    row.resize(colorStride, 0);
    dib.insert(dib.end(), row.begin(), row.end());
  }
  for (int y = image.height - 1; y >= 0; --y) {
    Bytes row(maskStride, 0);
    for (int x = 0; x < image.width; ++x) {
      // The most significant bit is the leftmost pixel, and a set bit marks the pixel as
      // transparent.
      if (image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + 3] < 128) row[x / 8] |= 0x80 >> (x % 8);
    }
    dib.insert(dib.end(), row.begin(), row.end());
  }
  Bytes out = icoHeader(image, 24, static_cast<uint32_t>(dib.size()));
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

Bytes encodeGif(const RgbaImage& image) {
  Bytes out{'G', 'I', 'F', '8', '9', 'a'};
  put16(out, static_cast<uint16_t>(image.width));
  put16(out, static_cast<uint16_t>(image.height));
  out.insert(out.end(), {0x80, 0, 0});              // global table of 2 colours
  out.insert(out.end(), {0, 0, 0, 255, 255, 255});  // black, white
  out.push_back(',');
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint16_t>(image.width));
  put16(out, static_cast<uint16_t>(image.height));
  out.push_back(0);
  out.push_back(2);  // minimum code size
  // Codes of 3 bits; a clear code after every two pixels keeps the table from growing.
  Bytes data;
  uint32_t buffer = 0;
  int bits = 0;
  // Packs 3-bit codes from the lowest bit up and moves whole bytes out as they fill. With minimum
  // code size 2, code 4 is clear and code 5 ends the data.
  const auto emit = [&](uint32_t code) {
    buffer |= code << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(static_cast<uint8_t>(buffer));
      buffer >>= 8;
      bits -= 8;
    }
  };
  const size_t count = static_cast<size_t>(image.width) * image.height;
  for (size_t i = 0; i < count; ++i) {
    if (i % 2 == 0) emit(4);
    emit(image.rgba[i * 4] < 128 ? 0 : 1);
  }
  // For 30 pixels: 15 clears, 30 pixel codes and one end code give 46 codes, 138 bits, so 17 full
  // bytes plus a last partial byte.
  emit(5);
  // Sends the bits still left in the buffer as a final partial byte.
  if (bits > 0) data.push_back(static_cast<uint8_t>(buffer));
  // Data goes out in sub-blocks of at most 255 bytes, each preceded by its length; the zero after
  // them ends the data and ';' ends the file.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  out.push_back(';');
  return out;
}

}  // namespace kalvex::testing
