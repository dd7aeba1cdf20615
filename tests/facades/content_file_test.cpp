/*
 * Tests the content-file helpers: building a file path from one id segment, writing gzip that the
 * system `gzip` tool reads, decoding gzip back and refusing other bytes, and deleting files.
 * Compressed output is compared byte for byte with a freshly initialised zlib stream, so reusing a
 * stream cannot change what gets written. `runCommand` shells out to `gzip` to check both
 * directions of compatibility.
 */
#include "facades/content/content_file.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "facades/content/content_errors.h"
#include "temp_dir.h"

namespace kalvex::storage {
namespace {

// Runs the command through the shell and collects its stdout; returns an empty string if popen
// fails, and ignores the exit status.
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
  // Each entry is an empty, dot, traversal, separator, control-character, encoded or absolute
  // segment, and each must throw; streaming `bad` names the case that failed.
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

  // The path is single-quoted for the shell; the system tool must decode the output to the exact
  // UTF-8 text.
  EXPECT_EQ(runCommand("gzip -dc '" + path + "'"), text);
  const Bytes back = DecompressFile::decompressFile(readWholeFile(path));
  EXPECT_EQ(std::string(back.begin(), back.end()), text);
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path() / "Kalvex" / "Formats")->path(), path);
}

TEST(ContentFile, DecodesWhatTheSystemToolWritesAndRefusesOtherBytes) {
  testing::TempDir dir;
  const std::string path = dir.str() + "/x.gz";
  // The system tool writes the file here, so decoding is checked against gzip output this code did
  // not produce.
  runCommand("printf 'abc' | gzip -6 > '" + path + "'");
  const Bytes back = DecompressFile::decompressFile(readWholeFile(path));
  EXPECT_EQ(std::string(back.begin(), back.end()), "abc");

  const Bytes notGzip{'a', 'b', 'c'};
  EXPECT_THROW(DecompressFile::decompressFile(notGzip), ContentDecodeError);
  Bytes truncated = gzipCompress("hello hello hello");
  // Halving the stream cuts off its end, so decoding must throw rather than return a partial
  // result.
  truncated.resize(truncated.size() / 2);
  EXPECT_THROW(DecompressFile::decompressFile(truncated), ContentDecodeError);
  // Empty input still compresses to a complete gzip stream, which decodes to nothing.
  EXPECT_TRUE(DecompressFile::decompressFile(gzipCompress("")).empty());

  // Unpacking reuses one stream per thread: after a refusal, a file of many read and unpack
  // buffers still reads back whole.
  std::string large;
  // Multiplying by 7919 modulo 100003 varies the rows, giving a file long enough to need many read
  // and decode buffers.
  for (int i = 0; i < 30000; ++i) large += "row " + std::to_string(i * 7919 % 100003) + "\n";
  const std::string largePath = contentFilePath(dir.str(), "large");
  writeContentFile(largePath, large);
  const Bytes largeBack = DecompressFile::decompressFile(readWholeFile(largePath));
  EXPECT_EQ(std::string(largeBack.begin(), largeBack.end()), large);
}

// Content is compressed by one reused stream per thread: each file must hold the bytes a stream
// set up for it alone writes, whatever was compressed before it.
TEST(ContentFile, CompressionWritesWhatAFreshStreamWrites) {
  const auto fresh = [](const std::string& text) {
    z_stream z{};
    // Window bits of 15 + 16 make zlib write a gzip wrapper; level 6 and memory level 8 set the
    // reference parameters.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus slack lets one Z_FINISH call finish the whole stream.
    Bytes out(deflateBound(&z, text.size()) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  };
  std::string large;
  for (int i = 0; i < 20000; ++i) large += "line " + std::to_string(i * 7919 % 1000) + " of the snippet\n";
  // Repeating texts after large and empty inputs checks that earlier compressions leave no trace
  // in later output.
  for (const std::string& text : {std::string("print(1)"), large, std::string(), std::string("print(1)"), large}) {
    EXPECT_EQ(gzipCompress(text), fresh(text)) << text.size();
  }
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
