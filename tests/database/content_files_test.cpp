#include "database/content_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kalvex::database {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(NewFile, IsWrittenPrivateAndNeverOverAnythingAlreadyThere) {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("kalvex-newfile-" + std::to_string(rd()));
  fs::create_directories(dir);
  const std::string text = "a new format's content";
  const Bytes content = gzipCompress(bytesOf(text));

  writeNewFile(dir / "new.trovel", content);
  const Bytes read = gzipDecompress(readWholeFile(dir / "new.trovel"));
  EXPECT_EQ(std::string(read.begin(), read.end()), text);
  struct stat st {};
  stat((dir / "new.trovel").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // What is at the name already stays as it is, a link's target included.
  std::ofstream(dir / "outside.txt") << "outside";
  fs::create_symlink(dir / "outside.txt", dir / "linked.trovel");
  std::ofstream(dir / "taken.trovel") << "taken";
  for (const char* name : {"new.trovel", "linked.trovel", "taken.trovel"}) {
    SCOPED_TRACE(name);
    const std::string before = textOf(dir / name);
    EXPECT_THROW(writeNewFile(dir / name, content), std::system_error);
    EXPECT_EQ(textOf(dir / name), before);
  }
  EXPECT_EQ(textOf(dir / "outside.txt"), "outside");
  fs::remove_all(dir);
}

// Content goes to a compressor of its size's class: each size on both sides of a class's bound
// is gzip that the system tool reads back whole, and compressing it again, after content of
// every other class, gives the same bytes.
TEST(Gzip, EverySizeClassWritesGzipThatReadsBackAndRepeatsItsBytes) {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("kalvex-gzip-" + std::to_string(rd()));
  fs::create_directories(dir);
  std::mt19937 random(7);
  std::vector<std::string> texts;
  for (size_t size : {0, 1, 64, 65, 128, 129, 256, 257, 1024, 1025, 4096, 4097, 8192, 8193, 70000}) {
    std::string text;
    while (text.size() < size) text += "line " + std::to_string(random() % 1000) + " of the snippet\n";
    text.resize(size);
    texts.push_back(std::move(text));
  }
  std::vector<Bytes> first;
  for (const std::string& text : texts) first.push_back(gzipCompress(bytesOf(text)));
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].size());
    const Bytes again = gzipCompress(bytesOf(texts[i]));
    EXPECT_EQ(again, first[i]);
    const Bytes back = gzipDecompress(again);
    EXPECT_EQ(std::string(back.begin(), back.end()), texts[i]);
    const fs::path file = dir / "content.gz";
    writeWholeFile(file, again, false);
    std::string unpacked;
    if (FILE* pipe = popen(("gzip -dc '" + file.string() + "'").c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) unpacked.append(buffer, n);
      EXPECT_EQ(pclose(pipe), 0);
    }
    EXPECT_EQ(unpacked, texts[i]);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kalvex::database
