#include "facades/content/content_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "facades/content/content_errors.h"
#include "temp_dir.h"

namespace kalvex::storage {
namespace {

std::string runCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

TEST(ContentFile, PathAcceptsOnlyOneSafeSegment) {
  EXPECT_EQ(contentFilePath("/data", "0a1b-2c3d"), "/data/Kalvex/Formats/0a1b-2c3d.trovel");
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "x\n", "%2e%2e", "/etc/passwd"}) {
    EXPECT_THROW(contentFilePath("/data", bad), ContentPathError) << bad;
  }
  EXPECT_THROW(contentFilePath("/data", std::string(256, 'a')), ContentPathError);
}

TEST(ContentFile, WrittenFileIsPlainGzipThatTheSystemToolReads) {
  testing::TempDir dir;
  const std::string path = contentFilePath(dir.str(), "f1");
  const std::string text = "const a = \"é 漢\";\nconsole.log(a);\n";
  writeContentFile(path, text);

  EXPECT_EQ(runCommand("gzip -dc '" + path + "'"), text);
  const Bytes back = DecompressFile::decompressFile(readWholeFile(path));
  EXPECT_EQ(std::string(back.begin(), back.end()), text);
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path() / "Kalvex" / "Formats")->path(), path);
}

TEST(ContentFile, DecodesWhatTheSystemToolWritesAndRefusesOtherBytes) {
  testing::TempDir dir;
  const std::string path = dir.str() + "/x.gz";
  runCommand("printf 'abc' | gzip -6 > '" + path + "'");
  const Bytes back = DecompressFile::decompressFile(readWholeFile(path));
  EXPECT_EQ(std::string(back.begin(), back.end()), "abc");

  const Bytes notGzip{'a', 'b', 'c'};
  EXPECT_THROW(DecompressFile::decompressFile(notGzip), ContentDecodeError);
  Bytes truncated = gzipCompress("hello hello hello");
  truncated.resize(truncated.size() / 2);
  EXPECT_THROW(DecompressFile::decompressFile(truncated), ContentDecodeError);
  EXPECT_TRUE(DecompressFile::decompressFile(gzipCompress("")).empty());
}

TEST(ContentFile, DeleteAndRead) {
  testing::TempDir dir;
  const std::string path = contentFilePath(dir.str(), "gone");
  EXPECT_THROW(readWholeFile(path), ContentFileError);
  EXPECT_FALSE(deleteContentFile(path));
  writeContentFile(path, Bytes{1, 2, 3});
  EXPECT_TRUE(deleteContentFile(path));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace kalvex::storage
