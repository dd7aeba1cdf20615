// Asset reads: a model or vocabulary file comes back byte for byte, whatever its size.
#include <gtest/gtest.h>

#include <fstream>

#include "common/errors.h"
#include "ml/models/tflite_base_model.h"
#include "service/temp_dir.h"

namespace kalvex::ml {
namespace {

TEST(AssetReads, GiveEveryByteOfTheFile) {
  service::testing::TempDir folder;
  // Empty, smaller than one read, and larger than the first read's room would be if the size
  // were unknown; the bytes cover every value, NUL included.
  for (std::size_t size : {std::size_t{0}, std::size_t{37}, std::size_t{200'001}}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    auto path = (folder.path() / ("asset" + std::to_string(size))).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(readFileBytesAsync(path).get(), bytes);
  }
}

TEST(AssetReads, AMissingFileFailsNamingIt) {
  service::testing::TempDir folder;
  auto path = (folder.path() / "missing.tflite").string();
  try {
    readFileBytesAsync(path).get();
    FAIL() << "read a missing file";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kalvex::ml
