/*
 * Checks the OCR image decoder against fixtures made in each format from known RGBA pixels.
 * detectImageFormat must name the format from the leading bytes. decodeImage must return width,
 * height, an alpha flag and one 32-bit word per pixel. Lossless formats are compared word for
 * word, lossy and float formats within a tolerance per format, and failures by the exception text
 * that decodeFailure catches. Each case checks detection with ASSERT before decoding, so a wrong
 * format ends the test before its pixels are compared.
 */
#include "ml/ocr/image_decoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/errors.h"
#include "ml/ocr/image_fixtures.h"

namespace {

using kalvex::testing::Bytes;
using kalvex::testing::RgbaImage;
using ml::ImageFormat;

// Copies the RGBA bytes straight into words, so the expected word keeps the decoder's layout with
// red in the lowest byte. Without keepAlpha the top byte is forced to 0xFF, because a format
// without alpha must decode as fully opaque whatever alpha the source held.
std::vector<uint32_t> wordsOf(const RgbaImage& image, bool keepAlpha) {
  std::vector<uint32_t> words(static_cast<size_t>(image.width) * image.height);
  std::memcpy(words.data(), image.rgba.data(), words.size() * 4);
  if (!keepAlpha) {
    for (uint32_t& w : words) w |= 0xFF000000u;
  }
  return words;
}

// Returns the text of a kalvex::Exception, or the marker "(decoded)" when decoding succeeds, so
// tests can tell success from failure by comparing strings. Exceptions of other types are not
// caught here and fail the test.
std::string decodeFailure(const Bytes& bytes) {
  try {
    ml::decodeImage(bytes);
  } catch (const kalvex::Exception& e) {
    return e.what();
  }
  return "(decoded)";
}

// Lossless formats give back exactly the pixels they were made from.
TEST(ImageDecodingTest, LosslessFormatsGiveTheExactPixelsAndTheirAlpha) {
  // The two patterns share their RGB values and differ only in alpha, so a format that drops alpha
  // is expected to give the opaque pattern.
  const RgbaImage alpha = kalvex::testing::patternImage(true);
  const RgbaImage opaque = kalvex::testing::patternImage(false);
  const struct Case {
    const char* what;
    Bytes bytes;
    ImageFormat format;
    bool hasAlpha;
    const RgbaImage* expected;
  } cases[] = {
      {"PNG with alpha", kalvex::testing::encodePng(alpha, 4), ImageFormat::png, true, &alpha},
      {"PNG without alpha", kalvex::testing::encodePng(alpha, 3), ImageFormat::png, false, &opaque},
      {"BMP", kalvex::testing::encodeBmp(opaque), ImageFormat::bmp, false, &opaque},
      {"TGA with alpha", kalvex::testing::encodeTga(alpha, 4), ImageFormat::tga, true, &alpha},
      {"TGA without alpha", kalvex::testing::encodeTga(opaque, 3), ImageFormat::tga, false, &opaque},
      {"WebP", kalvex::testing::encodeWebp(alpha), ImageFormat::webp, true, &alpha},
      {"TIFF without alpha", kalvex::testing::encodeTiff(opaque, 3), ImageFormat::tiff, false, &opaque},
      {"PSD", kalvex::testing::encodePsd(opaque), ImageFormat::psd, false, &opaque},
      {"ICO holding a PNG", kalvex::testing::encodeIcoWithPng(alpha), ImageFormat::ico, true, &alpha},
  };
  // Every fixture is 10 x 3 pixels, the size patternImage makes.
  for (const Case& c : cases) {
    ASSERT_EQ(ml::detectImageFormat(c.bytes), c.format) << c.what;
    const ml::DecodedImage image = ml::decodeImage(c.bytes);
    EXPECT_EQ(image.width, 10) << c.what;
    EXPECT_EQ(image.height, 3) << c.what;
    EXPECT_EQ(image.hasAlpha, c.hasAlpha) << c.what;
    EXPECT_EQ(image.pixels, wordsOf(*c.expected, c.hasAlpha)) << c.what;
  }
}

// The fixture stores unassociated alpha, so any premultiplication done while decoding must be
// undone before the words come back.
TEST(ImageDecodingTest, TiffAlphaComesBackStraightNotPremultiplied) {
  const RgbaImage alpha = kalvex::testing::patternImage(true);
  const ml::DecodedImage image = ml::decodeImage(kalvex::testing::encodeTiff(alpha, 4));
  EXPECT_TRUE(image.hasAlpha);
  // 30 words are 10 x 3 pixels, one word per pixel.
  ASSERT_EQ(image.pixels.size(), 30u);
  for (size_t i = 0; i < 30; ++i) {
    for (int channel = 0; channel < 4; ++channel) {
      // Premultiplying and dividing again may be off by one.
      EXPECT_NEAR((image.pixels[i] >> (8 * channel)) & 0xFF, alpha.rgba[i * 4 + channel], 1) << i;
    }
  }
}

// With bytes 11 22 33 44 for R G B A, the word reads 0x44332211, which pins the byte order that
// every other comparison depends on.
TEST(ImageDecodingTest, PixelWordsHoldRedInTheLowestByte) {
  RgbaImage image{1, 1, {0x11, 0x22, 0x33, 0x44}};
  const ml::DecodedImage decoded = ml::decodeImage(kalvex::testing::encodePng(image, 4));
  ASSERT_EQ(decoded.pixels.size(), 1u);
  EXPECT_EQ(decoded.pixels[0], 0x44332211u);
}

// Pattern alpha is at least 255 - (9 + 2) * 10 = 145, so no pixel falls below 128; clearing pixel
// 0's alpha in both images gives the mask exactly one transparent pixel.
TEST(ImageDecodingTest, IconBitmapTakesTransparencyFromItsMask) {
  const RgbaImage alpha = kalvex::testing::patternImage(true);
  RgbaImage masked = alpha;
  // Pixels with alpha below 128 are masked out; every other is opaque.
  for (size_t i = 0; i < masked.rgba.size(); i += 4) masked.rgba[i + 3] = masked.rgba[i + 3] < 128 ? 0 : 255;
  masked.rgba[3] = 0;
  RgbaImage source = alpha;
  source.rgba[3] = 0;
  const Bytes bytes = kalvex::testing::encodeIcoWithBitmap(source);
  ASSERT_EQ(ml::detectImageFormat(bytes), ImageFormat::ico);
  const ml::DecodedImage decoded = ml::decodeImage(bytes);
  // A 24-bit icon bitmap has no alpha channel, yet the decoder reports alpha because the mask
  // supplies it.
  EXPECT_TRUE(decoded.hasAlpha);
  std::vector<uint32_t> expected = wordsOf(masked, true);
  for (uint32_t& w : expected) {
    if ((w >> 24) == 0) w &= 0x00FFFFFFu;
  }
  EXPECT_EQ(decoded.pixels, expected);
}

// JPEG may move each channel by up to 40. OpenEXR and GIF take tolerance 255, so their loop checks
// only size and opacity; their values are checked exactly further down.
TEST(ImageDecodingTest, LossyAndFloatFormatsDecodeCloseToTheSource) {
  const RgbaImage opaque = kalvex::testing::patternImage(false);
  const struct Case {
    const char* what;
    Bytes bytes;
    ImageFormat format;
    bool hasAlpha;
    int tolerance;
  } cases[] = {
      {"JPEG", kalvex::testing::encodeJpeg(opaque), ImageFormat::jpeg, false, 40},
      {"OpenEXR", kalvex::testing::encodeExr(opaque), ImageFormat::openExr, true, 255},
      {"GIF", kalvex::testing::encodeGif(opaque), ImageFormat::gif, false, 255},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ml::detectImageFormat(c.bytes), c.format) << c.what;
    const ml::DecodedImage image = ml::decodeImage(c.bytes);
    EXPECT_EQ(image.width, 10) << c.what;
    EXPECT_EQ(image.height, 3) << c.what;
    EXPECT_EQ(image.hasAlpha, c.hasAlpha) << c.what;
    ASSERT_EQ(image.pixels.size(), 30u) << c.what;
    for (size_t i = 0; i < 30; ++i) {
      for (int channel = 0; channel < 3; ++channel) {
        const int got = (image.pixels[i] >> (8 * channel)) & 0xFF;
        EXPECT_NEAR(got, opaque.rgba[i * 4 + channel], c.tolerance) << c.what << " pixel " << i;
      }
      // Alpha must be 255 even for OpenEXR, which reports hasAlpha, because its source is opaque.
      EXPECT_EQ(image.pixels[i] >> 24, 255u) << c.what;
    }
  }
  // GIF: two colours, black where red is below 128.
  const ml::DecodedImage gif = ml::decodeImage(kalvex::testing::encodeGif(opaque));
  for (size_t i = 0; i < 30; ++i) {
    // Red is x * 25, so columns 0 to 5 (red 0 to 125) come back black and columns 6 to 9 (red 150
    // to 225) come back white in every row.
    EXPECT_EQ(gif.pixels[i], opaque.rgba[i * 4] < 128 ? 0xFF000000u : 0xFFFFFFFFu) << i;
  }
  // OpenEXR holds linear light: black and white stay, the rest is brightened for display.
  RgbaImage extremes{2, 1, {0, 0, 0, 255, 255, 255, 255, 255}};
  // A display curve that maps 0 to 0 and 1 to 1 leaves these two pixels unchanged, so the words
  // can be compared exactly.
  EXPECT_EQ(ml::decodeImage(kalvex::testing::encodeExr(extremes)).pixels,
            (std::vector<uint32_t>{0xFF000000u, 0xFFFFFFFFu}));
}

TEST(ImageDecodingTest, SignaturesAreTriedInOrder) {
  using namespace std::string_literals;
  const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
  EXPECT_EQ(ml::detectImageFormat(bytes("\xFF\xD8\xFF\xE0rest"s)), ImageFormat::jpeg);
  EXPECT_EQ(ml::detectImageFormat(bytes("GIF87a...."s)), ImageFormat::gif);
  EXPECT_EQ(ml::detectImageFormat(bytes("RIFF\x10\0\0\0WEBPVP8 "s)), ImageFormat::webp);
  // A RIFF container whose tag is not WEBP must not be taken for WebP.
  EXPECT_EQ(ml::detectImageFormat(bytes("RIFF\x10\0\0\0WAVEfmt "s)), std::nullopt);
  EXPECT_EQ(ml::detectImageFormat(bytes("MM\0*\0\0\0\x08"s)), ImageFormat::tiff);
  EXPECT_EQ(ml::detectImageFormat(bytes("8BPS"s)), ImageFormat::psd);
  EXPECT_EQ(ml::detectImageFormat(bytes("\x76\x2F\x31\x01"s)), ImageFormat::openExr);
  EXPECT_EQ(ml::detectImageFormat(bytes("BM"s)), ImageFormat::bmp);
  EXPECT_EQ(ml::detectImageFormat(bytes("\0\0\1\0\1\0"s)), ImageFormat::ico);
  // The same bytes with a zero fifth byte are not accepted as an icon.
  EXPECT_EQ(ml::detectImageFormat(bytes("\0\0\1\0\0\0"s)), std::nullopt);
  // Empty input gives no format rather than an exception.
  EXPECT_EQ(ml::detectImageFormat(Bytes{}), std::nullopt);
}

TEST(ImageDecodingTest, UnknownBytesFailWithTheFixedText) {
  const std::string text = "def f():\n    return 1\n";
  // Neither plain text nor empty input has a known signature, so the message names no format.
  EXPECT_EQ(decodeFailure(Bytes(text.begin(), text.end())), "Unable to decode image for OCR");
  EXPECT_EQ(decodeFailure(Bytes{}), "Unable to decode image for OCR");
}

TEST(ImageDecodingTest, DamagedImagesFailWithTheDecodersText) {
  const RgbaImage alpha = kalvex::testing::patternImage(true);
  // Cutting a fixture short keeps its signature, so detection still picks the format and the
  // failure comes from that format's decoder.
  const auto truncated = [](Bytes bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
  };
  const struct Case {
    const char* format;
    Bytes bytes;
  } cases[] = {
      {"PNG", truncated(kalvex::testing::encodePng(alpha, 4), 40)},
      {"JPEG", truncated(kalvex::testing::encodeJpeg(alpha), 20)},
      {"WebP", truncated(kalvex::testing::encodeWebp(alpha), 20)},
      {"TIFF", truncated(kalvex::testing::encodeTiff(alpha, 4), 12)},
      {"OpenEXR", truncated(kalvex::testing::encodeExr(alpha), 30)},
      {"ICO", truncated(kalvex::testing::encodeIcoWithPng(alpha), 30)},
      {"PSD", truncated(kalvex::testing::encodePsd(alpha), 60)},
      {"BMP", truncated(kalvex::testing::encodeBmp(alpha), 80)},
  };
  for (const Case& c : cases) {
    const std::string message = decodeFailure(c.bytes);
    EXPECT_NE(message, "(decoded)") << c.format;
    // rfind from position 0 returns 0 only when the message starts with the prefix, so this checks
    // the format name and the colon, while the decoder's own text after them may vary.
    EXPECT_EQ(message.rfind(std::string("Unable to decode ") + c.format + " image: ", 0), 0u)
        << c.format << ": " << message;
  }
}

TEST(ImageDecodingTest, OversizedDimensionsAreRefusedBeforeDecoding) {
  // Headers claiming 100000 x 100000 pixels: more than the 32-bit call can carry.
  Bytes png = kalvex::testing::encodePng(kalvex::testing::patternImage(false), 3);
  const uint8_t huge[] = {0x00, 0x01, 0x86, 0xA0};
  // In a PNG, bytes 16 to 19 and 20 to 23 hold the width and the height, each big-endian, right
  // after the signature and the first chunk's length and type.
  std::memcpy(&png[16], huge, 4);
  std::memcpy(&png[20], huge, 4);
  EXPECT_EQ(decodeFailure(png).rfind("Unable to decode PNG image: ", 0), 0u);

  RgbaImage wide{1, 1, {1, 2, 3, 255}};
  Bytes tiff = kalvex::testing::encodeTiff(wide, 3);
  // Little-endian TIFF: patch the width and height entries of the first directory.
  const uint32_t directory = tiff[4] | (tiff[5] << 8) | (tiff[6] << 16) | (tiff[7] << 24);
  const uint16_t entries = tiff[directory] | (tiff[directory + 1] << 8);
  for (uint16_t i = 0; i < entries; ++i) {
    uint8_t* entry = &tiff[directory + 2 + 12 * i];
    const uint16_t tag = entry[0] | (entry[1] << 8);
    if (tag == 256 || tag == 257) {
      entry[2] = 4;  // LONG
      // Sets the entry's count to one, so the value field at byte 8 holds the 32-bit size itself.
      entry[4] = 1;
      std::memcpy(entry + 8, "\xA0\x86\x01\x00", 4);
    }
  }
  // The exact text shows the size check refuses the TIFF before pixel decoding starts.
  EXPECT_EQ(decodeFailure(tiff), "Unable to decode TIFF image: image size out of range");
}

}  // namespace
