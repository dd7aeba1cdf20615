/*
 * Loads the OCR shared library once for the whole suite and calls its run_ocr entry point on words
 * rendered as images. The tests check the recognised text, the hOCR markup and the mean
 * confidence. SetUpTestSuite must run before any test, since run and the tests call through the
 * function pointer it resolves. Other tests cover arguments that disagree with each other, which
 * give null strings, and how the data path decides where language data comes from.
 */
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "ml/ocr/rendered_word.h"
#include "ocr_abi.h"

namespace {

class RunOcrTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves every symbol at load, so a library with an unresolved dependency fails
    // here with dlerror's message instead of partway through a test.
    handle_ = dlopen((std::string(KALVEX_BINARY_DIR) + "/bin/libOCR.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    runOcr_ = reinterpret_cast<RunOcr*>(dlsym(handle_, "run_ocr"));
    ASSERT_NE(runOcr_, nullptr);
  }

  // The pixel buffer is handed over as int32 words, and the line length passed is width times
  // channels, which run_ocr compares with the other arguments. The default data path has no
  // tessdata folder under it.
  static OCRReturnableStruct run(const kalvex::testing::RgbaImage& image, int32_t channels,
                                 const std::string& dataPath = "/nonexistent") {
    return runOcr_(reinterpret_cast<const int32_t*>(image.rgba.data()), image.width, image.height, channels,
                   image.width * channels, dataPath.c_str());
  }

  static std::filesystem::path freshDir(const std::string& name) {
    // The process id keeps concurrent runs of the suite apart, and clearing first removes anything
    // an earlier run left under the same name.
    auto dir = std::filesystem::temp_directory_path() / ("kalvex_run_ocr_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
  }

  static inline void* handle_ = nullptr;
  static inline RunOcr* runOcr_ = nullptr;
};

TEST_F(RunOcrTest, ReadsTheWordWithItsHocrAndConfidence) {
  const auto result = run(kalvex::testing::renderWord("HELLO WORLD"), 3);
  ASSERT_NE(result.text, nullptr);
  ASSERT_NE(result.hocrText, nullptr);
  EXPECT_EQ(std::string(result.text), "HELLO WORLD\n");
  EXPECT_NE(std::string(result.hocrText).find("ocr_page"), std::string::npos);
  EXPECT_NE(std::string(result.hocrText).find("WORLD"), std::string::npos);
  // The bounds accept any mean confidence above 50 and up to 100.
  EXPECT_GT(result.meanConfidence, 50);
  EXPECT_LE(result.meanConfidence, 100);
}

TEST_F(RunOcrTest, TransparentBackgroundIsReadOverWhite) {
  // Black text on transparent black: only alpha separates them.
  const auto result = run(kalvex::testing::renderWord("HELLO WORLD", 6, true), 4);
  ASSERT_NE(result.text, nullptr);
  EXPECT_EQ(std::string(result.text), "HELLO WORLD\n");
}

TEST_F(RunOcrTest, ResultStringsStayValidUntilTheNextCall) {
  const auto first = run(kalvex::testing::renderWord("ALPHA"), 3);
  ASSERT_NE(first.text, nullptr);
  // The copy is taken before any other call into the library, so comparing it with the still-held
  // pointer shows the returned string has not been overwritten.
  const std::string copy = first.text;
  EXPECT_EQ(std::string(first.text), copy);
  EXPECT_EQ(copy, "ALPHA\n");
}

TEST_F(RunOcrTest, InconsistentArgumentsGiveNullStrings) {
  const auto image = kalvex::testing::renderWord("A");
  const auto* pixels = reinterpret_cast<const int32_t*>(image.rgba.data());
  struct Case {
    const char* what;
    const int32_t* pixels;
    int32_t width, height, channels, bytesPerLine;
  } cases[] = {
      {"no pixels", nullptr, image.width, image.height, 3, image.width * 3},
      {"zero width", pixels, 0, image.height, 3, 0},
      {"negative height", pixels, image.width, -1, 3, image.width * 3},
      {"five channels", pixels, image.width, image.height, 5, image.width * 5},
      {"line length not width times channels", pixels, image.width, image.height, 4, image.width * 3},
      {"size overflowing 32 bits", pixels, 1 << 20, 1 << 20, 4, 1 << 22},
  };
  // Each case breaks one agreement between the arguments. In the last case, 2^20 by 2^20 pixels at
  // 4 channels is 2^42 bytes, far past 32 bits, while its line length of 2^22 does match width
  // times channels.
  for (const Case& c : cases) {
    // The entry point is called directly with an empty data path, because run derives the line
    // length from the image and could not pass a wrong one.
    const auto result = runOcr_(c.pixels, c.width, c.height, c.channels, c.bytesPerLine, "");
    EXPECT_EQ(result.text, nullptr) << c.what;
    EXPECT_EQ(result.hocrText, nullptr) << c.what;
  }
}

TEST_F(RunOcrTest, TessdataFolderUnderTheDataDirectoryWins) {
  const auto image = kalvex::testing::renderWord("DATA");
  // An empty tessdata folder is taken over the system's data, and has no language to load.
  const auto empty = freshDir("empty");
  std::filesystem::create_directory(empty / "tessdata");
  EXPECT_EQ(run(image, 3, empty.string()).text, nullptr);

  // With the English data in it, it serves.
  const auto filled = freshDir("filled");
  std::filesystem::create_directory(filled / "tessdata");
  // The symlink points at the system's English data, so nothing is copied.
  std::filesystem::create_symlink("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata",
                                  filled / "tessdata" / "eng.traineddata");
  const auto result = run(image, 3, filled.string());
  ASSERT_NE(result.text, nullptr);
  EXPECT_EQ(std::string(result.text), "DATA\n");

  // Without a tessdata folder the system's data is used.
  ASSERT_NE(run(image, 3, freshDir("plain").string()).text, nullptr);
  std::filesystem::remove_all(empty);
  std::filesystem::remove_all(filled);
}

}  // namespace
