#include "ml/ocr/image_analysis_facade.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "common/errors.h"
#include "ml/native_library.h"
#include "ml/ocr/image_fixtures.h"

namespace {

struct FakeOcrCall {
  int32_t firstPixel, width, height, channels, bytesPerLine;
  char dataPath[256];
  int32_t calls;
};

const std::filesystem::path kFakeAnchor = std::filesystem::path(KALVEX_BINARY_DIR) / "tests/ml/fake_ocr";

std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const kalvex::Exception& e) {
    return e.what();
  }
  return "(no failure)";
}

class ImageAnalysisFacadeTest : public ::testing::Test {
 protected:
  void TearDown() override { ml::setNativeLibraryAnchor({}); }

  static const FakeOcrCall& lastFakeCall() {
    const ml::DLib& fake = ml::loadDynamicLibrary("libOCR");
    return *fake.function<const FakeOcrCall*()>("fake_ocr_last_call")();
  }

  ml::ImageAnalysisFacade facade;
};

TEST_F(ImageAnalysisFacadeTest, ReadsTheTextOfARenderedWord) {
  ml::setNativeLibraryAnchor(KALVEX_BINARY_DIR);  // the real library in <build>/bin
  const auto word = kalvex::testing::renderWord("HELLO WORLD");
  // Every format decodes to the same pixels (see the decoding tests); two suffice here.
  for (const auto& bytes : {kalvex::testing::encodePng(word, 4), kalvex::testing::encodeJpeg(word)}) {
    const kalvex::core::OCRReturnable result = facade.extractText(bytes, "/nonexistent");
    EXPECT_EQ(result.text.get(), "HELLO WORLD\n");
    EXPECT_NE(result.hocrText.get().find("ocr_page"), std::string::npos);
    EXPECT_GT(result.meanConfidence.get(), 50);
  }
}

TEST_F(ImageAnalysisFacadeTest, PassesFourBytesPerPixelAndDescribesAlpha) {
  ml::setNativeLibraryAnchor(kFakeAnchor);
  const auto pattern = kalvex::testing::patternImage(true);
  // A PNG with alpha, 10 pixels wide: 4 and 40.
  const kalvex::core::OCRReturnable result = facade.renderPDF(kalvex::testing::encodePng(pattern, 4), "/data/dir");
  EXPECT_EQ(result.text.get(), "fake text");
  EXPECT_EQ(result.hocrText.get(), "<div class='ocr_page'></div>");
  EXPECT_EQ(result.meanConfidence.get(), 42);
  const FakeOcrCall& call = lastFakeCall();
  EXPECT_EQ(call.width, 10);
  EXPECT_EQ(call.height, 3);
  EXPECT_EQ(call.channels, 4);
  EXPECT_EQ(call.bytesPerLine, 40);
  EXPECT_EQ(std::string(call.dataPath), "/data/dir");
  EXPECT_EQ(static_cast<uint32_t>(call.firstPixel), 0xFFFF0000u);  // R 0, G 0, B 255, A 255

  // A JPEG of the same width: 3 and 30, the buffer still holding one word per pixel.
  facade.renderPDF(kalvex::testing::encodeJpeg(pattern), "/data/dir");
  EXPECT_EQ(lastFakeCall().channels, 3);
  EXPECT_EQ(lastFakeCall().bytesPerLine, 30);
  EXPECT_EQ(static_cast<uint32_t>(lastFakeCall().firstPixel) >> 24, 255u);
}

TEST_F(ImageAnalysisFacadeTest, FailuresCarryTheirTexts) {
  ml::setNativeLibraryAnchor(kFakeAnchor);
  const std::string text = "not an image";
  const std::vector<uint8_t> textBytes(text.begin(), text.end());
  const int callsBefore = lastFakeCall().calls;
  EXPECT_EQ(failureOf([&] { facade.renderPDF(textBytes, "/d"); }), "Unable to decode image for OCR");
  EXPECT_EQ(lastFakeCall().calls, callsBefore);

  const auto png = kalvex::testing::encodePng(kalvex::testing::patternImage(false), 3);
  EXPECT_EQ(failureOf([&] { facade.renderPDF(png, "null"); }), "OCR returned no text");

  const auto nowhere = std::filesystem::temp_directory_path() / "kalvex_no_native_libraries" / "deep";
  ml::setNativeLibraryAnchor(nowhere);
  const std::string missing = failureOf([&] { facade.renderPDF(png, "/d"); });
  EXPECT_EQ(missing.rfind("Failed to load Dynamic Library libOCR due to Exception: Dynamic Library does not "
                          "exist on any of the following search paths \n[",
                          0),
            0u)
      << missing;
  for (const char* dir : {"/./libOCR.so", "/./bin/libOCR.so", "/../libOCR.so", "/../bin/libOCR.so"}) {
    EXPECT_NE(missing.find(nowhere.string() + dir), std::string::npos) << dir;
  }
  EXPECT_EQ(missing.substr(missing.size() - 4), "\n ]}");
}

TEST_F(ImageAnalysisFacadeTest, LibraryIsOpenedOnceAndFoundFromTheExecutable) {
  ml::setNativeLibraryAnchor(kFakeAnchor);
  const ml::DLib& first = ml::loadDynamicLibrary("libOCR");
  const ml::DLib& second = ml::loadDynamicLibrary("libOCR");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.path(), kFakeAnchor / "./bin/libOCR.so");
  // Without an anchor set, the search starts at the library folder beside this program's folder.
  ml::setNativeLibraryAnchor({});
  EXPECT_EQ(ml::nativeLibraryAnchor(),
            std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "lib" / "kalvex-os");
  EXPECT_NE(failureOf([&] { first.lookup("no_such_function"); }).find("no_such_function"), std::string::npos);
}

TEST(IntListToArrayTest, CopiesTheWordsInOrder) {
  const std::vector<uint32_t> words{1, 0xFFFFFFFFu, 0x80000000u};
  const auto array = ml::intListToArray(words);
  EXPECT_EQ(array[0], 1);
  EXPECT_EQ(array[1], -1);
  EXPECT_EQ(array[2], INT32_MIN);
}

}  // namespace
